#include "platform/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/interrupt.h"

extern char** environ;

namespace dur::host {

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::stringstream dirs(path);
    std::string dir;
    // Empty PATH entries are skipped, so they do not stand for the current folder here.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

namespace {

// Standard output as it comes, to `watch.line` a line at a time; what is
// left of a line that never ends is bounded, as a program that writes
// without newlines must not grow durhost without bound.
class LineSplitter {
public:
    explicit LineSplitter(const ProgramWatch& watch) : watch_(watch) {}
    void take(const char* data, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            if (data[i] == '\n') {
                // The view handed out points into pending_, which is cleared next: a callback that
                // keeps the line must copy it.
                watch_.line(pending_);
                pending_.clear();
            } else if (pending_.size() < max_line) {
                // Past max_line the rest is dropped up to the newline: a line of 70000 bytes is
                // handed on as its first 65536.
                pending_ += data[i];
            }
        }
    }
    void finish()
    {
        // A last line without a newline is still handed on.
        if (!pending_.empty())
            watch_.line(pending_);
    }

private:
    static constexpr std::size_t max_line = 1 << 16;
    const ProgramWatch& watch_;
    std::string pending_;
};

ProgramRun spawn_and_wait(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                          bool keep_output, const ProgramWatch& watch)
{
    ProgramRun run;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return run;
    int out_fds[2] = {-1, -1};
    if (keep_output && pipe2(out_fds, O_CLOEXEC) != 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (keep_output)
        posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    // The child takes the default signal handling and an empty mask: durhost
    // keeps its own signals for the thread that cleans up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawn_error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipe_fds[1]);
    if (keep_output)
        close(out_fds[1]);
    if (spawn_error != 0) {
        close(pipe_fds[0]);
        if (keep_output)
            close(out_fds[0]);
        return run;
    }
    run.started = true;
    const ChildGuard child(pid);
    if (watch.started)
        watch.started(pid);
    LineSplitter lines(watch);
    // Both pipes at once: a program that fills one while durhost waits on
    // the other would never end.
    pollfd fds[2] = {{pipe_fds[0], POLLIN, 0}, {out_fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.errors, &run.output};
    int open_pipes = keep_output ? 2 : 1;
    char buffer[4096];
    while (open_pipes > 0) {
        if (poll(fds, static_cast<nfds_t>(keep_output ? 2 : 1), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int k = 0; k < (keep_output ? 2 : 1); ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0)
                continue;
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0 && k == 1 && watch.line) {
                lines.take(buffer, static_cast<std::size_t>(n));
            } else if (n > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
                // A program that writes to standard error without end (an
                // own model's line per call) keeps only its last words.
                if (k == 0 && run.errors.size() > 2 * max_kept_errors)
                    run.errors.erase(0, run.errors.size() - max_kept_errors);
            } else if (n == 0 || errno != EINTR) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_pipes;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    if (watch.line)
        lines.finish();
    if (watch.ended) {
        // Ended, not yet reaped: its pid is still its own while the watcher
        // lets go of it.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        watch.ended();
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.errors.size() > max_kept_errors)
        run.errors.erase(0, run.errors.size() - max_kept_errors);
    return run;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                       bool keep_output)
{
    // The functions of an empty watch are unset and so skipped; output that is kept is then
    // gathered whole.
    return spawn_and_wait(argv, directory, keep_output, ProgramWatch{});
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                       const ProgramWatch& watch)
{
    // Without a line callback there is nobody to take the output, so it goes to /dev/null instead
    // of a pipe.
    return spawn_and_wait(argv, directory, static_cast<bool>(watch.line), watch);
}

}  // namespace dur::host
