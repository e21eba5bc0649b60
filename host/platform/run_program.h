// Starts another program with an argument vector, never through a shell:
// no user's string is ever parsed as a command.
#ifndef HOST_PLATFORM_RUN_PROGRAM_H
#define HOST_PLATFORM_RUN_PROGRAM_H

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dur::host {

// What is kept of a program's standard error: its last words, where the
// message that ends a run stands.
inline constexpr std::size_t max_kept_errors = std::size_t{64} << 10;

struct ProgramRun {
    bool started = false;   // false: the program could not be started
    int exit_status = -1;   // its exit status; -1 when a signal ended it
    std::string errors;     // the last max_kept_errors bytes it wrote to standard error
    std::string output;     // what it wrote to standard output, when asked for
};

// Runs `argv` (argv[0] looked up on the PATH) in `directory`, with standard
// input on /dev/null and standard output there too unless `keep_output`,
// and waits for it.
ProgramRun run_program(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                       bool keep_output = false);

// A program followed while it runs, by one that shows what it does.
struct ProgramWatch {
    // It started, as `pid`: from now on it may be sent a signal.
    std::function<void(pid_t)> started;
    // It has ended and is about to be reaped: from now on its pid may be
    // another's, and no signal may be sent to it.
    std::function<void()> ended;
    // Each line it writes to standard output, as it writes it (without the
    // newline); the output is then not kept.
    std::function<void(std::string_view)> line;
};

// run_program, telling `watch` of the program as it runs.
ProgramRun run_program(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                       const ProgramWatch& watch);

// Whether `program` is an executable file on the PATH.
bool on_path(const std::string& program);

}  // namespace dur::host

#endif
