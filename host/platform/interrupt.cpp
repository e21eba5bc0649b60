#include "platform/interrupt.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/crash_guard.h"

namespace dur::host {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::filesystem::path> paths;
    std::vector<pid_t> children;
};

Registry& registry()
{
    static Registry r;
    return r;
}

sigset_t interrupt_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

[[noreturn]] void clean_up_and_exit(int signal)
{
    Registry& r = registry();
    // Held to the end: nothing registers or unregisters while the process
    // goes away.
    r.mutex.lock();
    for (pid_t child : r.children) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    // Other threads may still be writing into a folder (a network's
    // elements, each put in place by a rename): removed again until it is
    // gone. They stop at their next file, which must register here.
    constexpr int removal_attempts = 100;
    for (const std::filesystem::path& path : r.paths)
        for (int attempt = 0; attempt < removal_attempts; ++attempt) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
            if (!std::filesystem::exists(path, ignored))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    std::fprintf(stderr, "\ndurhost: interrupted; nothing was put in place\n");
    std::fflush(stderr);
    mark_own_exit();
    _exit(128 + signal);
}

}  // namespace

void take_interrupts()
{
    const sigset_t set = interrupt_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        clean_up_and_exit(signal);
    }).detach();
}

RemoveOnInterrupt::RemoveOnInterrupt(std::filesystem::path path) : path_(std::move(path))
{
    std::lock_guard lock(registry().mutex);
    registry().paths.push_back(path_);
    guard_temporary(path_, true);
}

RemoveOnInterrupt::~RemoveOnInterrupt()
{
    std::lock_guard lock(registry().mutex);
    auto& paths = registry().paths;
    paths.erase(std::find(paths.begin(), paths.end(), path_));
    guard_temporary(path_, false);
}

ChildGuard::ChildGuard(pid_t pid) : pid_(pid)
{
    std::lock_guard lock(registry().mutex);
    registry().children.push_back(pid_);
    guard_program(pid_, true);
}

ChildGuard::~ChildGuard()
{
    std::lock_guard lock(registry().mutex);
    auto& children = registry().children;
    children.erase(std::find(children.begin(), children.end(), pid_));
    guard_program(pid_, false);
}

}  // namespace dur::host
