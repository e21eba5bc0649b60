/*
 * Compares what the ELF headers promise with the file's actual size, without mapping anything. The
 * steps build on each other: the file header locates the program headers, and these locate the
 * segments. The first mismatch ends the check with a phrase that callers append to their own
 * message.
 */
#include "plugins/plugin_file.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace dur::host {
namespace {

// a + b <= limit, without overflow.
bool fits(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return a <= limit && b <= limit - a; }

}  // namespace

std::string damage_in_shared_object(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "it cannot be read";
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return "it cannot be read";
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header))
        return "it is shorter than an ELF header";
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "it is not an ELF shared object";
    if (header.e_ident[EI_CLASS] != ELFCLASS64)
        return "it is not a 64-bit shared object";
    // The table is read below straight into an array of Elf64_Phdr, so the entry size in the file
    // must match the struct.
    if (header.e_phentsize != sizeof(Elf64_Phdr))
        return "its program headers have an unexpected size";
    const std::uint64_t table = std::uint64_t{header.e_phnum} * header.e_phentsize;
    if (!fits(header.e_phoff, table, size))
        return "it is cut short: its program headers end past its " + std::to_string(size) + " bytes";
    if (header.e_shoff != 0 && !fits(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize, size))
        return "it is cut short: its section headers end past its " + std::to_string(size) + " bytes";
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    if (!in.read(reinterpret_cast<char*>(segments.data()), static_cast<std::streamsize>(table)))
        return "its program headers cannot be read";
    // The size in the file counts, not the size in memory, whose excess is zero-filled. In a file
    // of 4500 bytes, a segment at offset 4096 with 512 bytes fails, as only 404 remain: it ends at
    // byte 4608.
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type != PT_NULL && !fits(segment.p_offset, segment.p_filesz, size))
            return "it is cut short: a segment ends at byte " + std::to_string(segment.p_offset + segment.p_filesz) +
                   " of " + std::to_string(size);
    return "";
}

}  // namespace dur::host
