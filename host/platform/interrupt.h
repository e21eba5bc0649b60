// What an interrupted durhost leaves behind: nothing. SIGINT, SIGTERM and
// SIGHUP are taken by one thread of their own, which stops any program
// durhost started, removes the temporary files and folders registered here
// and ends the process with 128 + the signal's number. Whatever was already
// in place stays as it was. What is registered here is also what the crash
// guard removes and stops should the worker die.
#ifndef HOST_PLATFORM_INTERRUPT_H
#define HOST_PLATFORM_INTERRUPT_H

#include <sys/types.h>

#include <filesystem>

namespace dur::host {

// Blocks the three signals in the calling thread, and so in every thread it
// starts afterwards, and starts the thread that waits for them. Call it
// first thing in main.
void take_interrupts();

// A temporary file or folder that an interrupt removes, while this lives.
class RemoveOnInterrupt {
public:
    explicit RemoveOnInterrupt(std::filesystem::path path);
    ~RemoveOnInterrupt();
    RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

private:
    std::filesystem::path path_;
};

// A child process that an interrupt stops first, while this lives.
class ChildGuard {
public:
    explicit ChildGuard(pid_t pid);
    ~ChildGuard();
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;

private:
    pid_t pid_;
};

}  // namespace dur::host

#endif
