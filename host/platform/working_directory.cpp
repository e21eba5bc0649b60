/*
 * Switches the working directory for the life of a WorkingDirectory object, with helpers to detach
 * a thread's directory, count lines and create a temporary folder. Threads share one working
 * directory unless own_working_directory has run first, and nested switches must end in reverse
 * order.
 */
#include "platform/working_directory.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/host_error.h"

namespace dur::host {

WorkingDirectory::WorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory()
{
    // A destructor must not throw, so when the old folder is gone the process stays where it is.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void own_working_directory()
{
    if (unshare(CLONE_FS) != 0)
        throw RunError("cannot give a thread a working directory of its own");
}

std::size_t count_lines(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::size_t lines = 0;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        // Counts newline bytes, so a last line without one is left out: "a\nb" gives 1.
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            lines += buffer[i] == '\n';
    }
    return lines;
}

std::filesystem::path make_temporary_directory(const std::string& stem)
{
    // The library's own error names no folder when TMPDIR names one that
    // does not exist.
    std::error_code ec;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) {
        const char* tmpdir = std::getenv("TMPDIR");
        throw RunError("the folder for temporary files, " + std::string(tmpdir != nullptr ? tmpdir : "/tmp") +
                       ", cannot be used: " + ec.message() + "; set TMPDIR to a folder that exists");
    }
    // mkdtemp overwrites the six X's in place, so pattern holds the real folder name afterwards.
    std::string pattern = (temporary / (stem + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw RunError("cannot create a temporary folder in " + temporary.string() + ": " +
                       std::error_code(errno, std::generic_category()).message());
    return pattern;
}

}  // namespace dur::host
