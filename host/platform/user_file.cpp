/*
 * Reads a whole file named by the user into memory, after checking that it lies inside the folders
 * reading is confined to. Two confinements can hold at once, one per thread and one for the
 * process, and a file must satisfy both. A table shared under one mutex can redirect a name to
 * another file's bytes, while errors still give the name the user knows.
 */
#include "platform/user_file.h"

#include <fstream>
#include <map>
#include <mutex>

#include "platform/host_error.h"

namespace dur::host {

std::string_view without_bom(std::string_view text)
{
    if (text.starts_with(utf8_bom))
        text.remove_prefix(utf8_bom.size());
    return text;
}

namespace {

// Empty means this thread is not confined.
thread_local std::filesystem::path confined_to;

// Set once, early, by the command line; read by every thread after.
std::mutex process_wide;
std::filesystem::path confined_everywhere;
std::map<std::filesystem::path, std::filesystem::path> sources;

// Keys are stored and looked up through this one function, so two spellings of a path meet in the
// same entry.
std::filesystem::path canonical_or_as_is(const std::filesystem::path& file)
{
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
    return ec ? file : real;
}

}  // namespace

void confine_user_files_everywhere(const std::filesystem::path& root)
{
    const std::lock_guard lock(process_wide);
    confined_everywhere = std::filesystem::weakly_canonical(root);
}

void read_user_file_from(const std::filesystem::path& file, const std::filesystem::path& source)
{
    const std::lock_guard lock(process_wide);
    sources[canonical_or_as_is(file)] = source;
}

std::filesystem::path user_file_source(const std::filesystem::path& file)
{
    const std::lock_guard lock(process_wide);
    if (sources.empty())
        return file;
    const auto given = sources.find(canonical_or_as_is(file));
    return given == sources.end() ? file : given->second;
}

ConfineUserFiles::ConfineUserFiles(const std::filesystem::path& root) : previous_(confined_to)
{
    confined_to = std::filesystem::weakly_canonical(root);
}

ConfineUserFiles::~ConfineUserFiles() { confined_to = previous_; }

bool inside_folder(const std::filesystem::path& path, const std::filesystem::path& root)
{
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return false;
    auto r = root.begin();
    auto p = real.begin();
    // Compares whole path components, not characters: with root /work, /work/a passes but
    // /workbench/a fails at its first name. A path shorter than the root fails too.
    for (; r != root.end(); ++r, ++p)
        if (p == real.end() || *p != *r)
            return false;
    return true;
}

std::string read_user_file(const std::filesystem::path& named, const std::string& what)
{
    // Copied in a scope of its own, because user_file_source below takes the same mutex, which is
    // not recursive.
    std::filesystem::path everywhere;
    {
        const std::lock_guard lock(process_wide);
        everywhere = confined_everywhere;
    }
    // The check is on the name given, before any redirection, so a source may itself lie outside
    // the root.
    for (const std::filesystem::path& root : {confined_to, everywhere})
        if (!root.empty() && !inside_folder(named, root))
            throw InputError(named.string() + ": is outside the workspace; expected " + what + " inside it");
    // The bytes may come from elsewhere; the messages name the file.
    const std::filesystem::path file = user_file_source(named);
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        throw InputError(named.string() + ": is a folder, not " + what);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw InputError(named.string() + ": cannot read " + what);
    // A bound, so that a device such as /dev/zero named by mistake ends in
    // an error rather than in all the memory there is.
    std::string text;
    char block[65536];
    // The last, partial block makes read fail yet still counts: 70000 bytes arrive as 65536, then
    // 4464, then 0, which ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > max_input_file_bytes)
            throw InputError(named.string() + ": larger than " + std::to_string(max_input_file_bytes >> 20) +
                             " MiB; expected " + what);
    }
    if (in.bad())
        throw RunError(named.string() + ": cannot read " + what);
    return text;
}

}  // namespace dur::host
