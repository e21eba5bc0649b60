// durhost serve: the workbench, a web application for this machine's
// browser. It listens on 127.0.0.1 only; every request carries the token of
// the address it printed; its files are those of one workspace folder.
#ifndef HOST_SERVE_WORKBENCH_SERVER_H
#define HOST_SERVE_WORKBENCH_SERVER_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dur::host {

// A request body at most: a study file with its tables is a few KiB.
inline constexpr std::size_t max_request_body = std::size_t{1} << 20;
// A study file the page opens, at most (the reader's own bound is larger,
// for files made by programs).
inline constexpr std::size_t max_opened_file = std::size_t{4} << 20;

struct WorkbenchOptions {
    int port = 8765;                   // 0: any free port
    std::filesystem::path workspace;   // default: the current folder
    std::filesystem::path durhost;     // the program each run starts
    std::vector<std::string> leading;  // its arguments before the command (--plugins)
};

// Serves until the process is interrupted. `listening` is told the
// address, with its token, once requests are taken. Throws InputError for a
// workspace that is not a folder, RunError where the port cannot be had.
void serve_workbench(const WorkbenchOptions& options, const std::function<void(const std::string&)>& listening);

}  // namespace dur::host

#endif
