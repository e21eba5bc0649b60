// Errors that end a durhost command, with the exit code they call for.
#ifndef HOST_PLATFORM_HOST_ERROR_H
#define HOST_PLATFORM_HOST_ERROR_H

#include <stdexcept>
#include <string>

namespace dur::host {

// Exit codes: 0 success, 2 a usage or input error, 1 anything else.
constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_input = 2;

// Every exit code durhost gives, with what it means, for the reference.
struct ExitCodeRow {
    const char* code;
    const char* meaning;
};
inline constexpr ExitCodeRow exit_code_table[] = {
    {"0", "success: every output is in place"},
    {"1", "a failure outside the input (an I/O error, a plug-in that cannot be loaded, an own model that "
          "crashed), with the reason; nothing half-written is left"},
    {"2", "a usage or input error, naming the file, the line and what was expected; nothing was run"},
    {"128 + signal", "interrupted (130 for Ctrl-C, 143 for SIGTERM): the programs it started are stopped "
                     "and nothing is put in place"},
};

// Something the user wrote is wrong: a file, a line, an argument.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Something outside the user's input failed: a plug-in, a file system.
class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace dur::host

#endif
