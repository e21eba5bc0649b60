#include "platform/crash_guard.h"
#include "platform/joined_names.h"
#include "platform/parallel.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace dur::host {
namespace {

// Sizes of the shared mapping. A path longer than path_bytes, a call with
// more than call_inputs inputs or a thread beyond call_threads is simply
// not recorded: the guard still catches the death and exits 1.
constexpr std::size_t path_slots = 64;
constexpr std::size_t path_bytes = 4096;
constexpr std::size_t program_slots = 16;
constexpr std::size_t export_slots = 16;
constexpr std::size_t call_threads = 512;
constexpr std::size_t call_inputs = 64;

struct ExportName {
    char name[128];
    char source[512];
    char symbols[1024];  // the input names, comma-separated
    std::int32_t count;  // the inputs each call is given
};

struct CallInProgress {
    std::atomic<int> export_index;  // -1: in no own model's call
    std::int32_t count;
    double inputs[call_inputs];
};

struct Shared {
    std::atomic<int> own_exit;
    std::atomic<int> fatal_thread;  // the thread that took the fatal signal or called exit
    std::atomic<int> exit_called;   // exit() was called other than by durhost
    std::atomic<int> threads;       // call slots handed out
    std::atomic<int> exports;
    pid_t programs[program_slots];
    char paths[path_slots][path_bytes];
    ExportName names[export_slots];
    CallInProgress calls[call_threads];
};

Shared* shared = nullptr;
std::mutex registry_mutex;  // the worker's threads, around the path and program tables
thread_local int call_slot = -1;
pid_t worker = -1;

int thread_slot()
{
    if (call_slot < 0) {
        const int slot = shared->threads.fetch_add(1);
        if (slot < static_cast<int>(call_threads))
            call_slot = slot;
    }
    return call_slot;
}

// The worker's handler for the signals that end a process by fault: it
// notes which thread took it, and raises the signal again, now with its
// default action (the handler was reset on entry), so that the worker ends
// as it would have.
void note_fatal_signal(int signal)
{
    int expected = -1;
    shared->fatal_thread.compare_exchange_strong(expected, call_slot);
    raise(signal);
}

// exit() runs this in the thread that called it: a plug-in's exit, unless
// durhost itself was ending.
void note_exit()
{
    if (shared->own_exit.load() != 0)
        return;
    shared->exit_called = 1;
    int expected = -1;
    shared->fatal_thread.compare_exchange_strong(expected, call_slot);
    // Tearing the process down under threads still at work could only end
    // in a fault: end it here.
    _exit(1);
}

void watch_worker_faults()
{
    struct sigaction action {};
    action.sa_handler = note_fatal_signal;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS})
        sigaction(signal, &action, nullptr);
    // exit() is not safe from two threads at once: each caller takes the
    // next handler, so a second plug-in thread calling exit while the first
    // is in note_exit would run the process's other handlers (its static
    // destructors) under the threads still at work. One note_exit for every
    // thread that could call it keeps each caller on its own.
    const unsigned callers = most_threads() + 1;
    for (unsigned k = 0; k < callers; ++k)
        std::atexit(note_exit);
}

// The parent passes on what was sent to it by a program (kill, a scheduler,
// a test); what the terminal sends reaches the worker by itself, being in
// the same process group.
void forward_signal(int signal, siginfo_t* info, void*)
{
    if (worker > 0 && info != nullptr && info->si_code <= 0)
        kill(worker, signal);
}

void forward_interrupts()
{
    struct sigaction action {};
    action.sa_sigaction = forward_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

std::string number_text(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// "the own model NAME (FILE:LINE), in the call with x = 1, y = 2", or an
// empty text when no own model's call was in progress.
std::string call_in_progress()
{
    int slot = shared->fatal_thread.load();
    const int handed_out = std::min(shared->threads.load(), static_cast<int>(call_threads));
    if (slot < 0 || shared->calls[slot].export_index.load() < 0) {
        slot = -1;
        for (int s = 0; s < handed_out && slot < 0; ++s)
            if (shared->calls[s].export_index.load() >= 0)
                slot = s;
    }
    if (slot < 0)
        return "";
    const CallInProgress& call = shared->calls[slot];
    const int index = call.export_index.load();
    if (index >= std::min(shared->exports.load(), static_cast<int>(export_slots)))
        return "";
    const ExportName& name = shared->names[index];
    std::string text = std::string("the own model's export ") + name.name;
    if (name.source[0] != '\0')
        text += std::string(" (") + name.source + ")";
    std::vector<std::string> symbols;
    for (const char* s = name.symbols; *s != '\0';) {
        const char* end = std::strchr(s, ',');
        symbols.emplace_back(s, end != nullptr ? end : s + std::strlen(s));
        s = end != nullptr ? end + 1 : s + std::strlen(s);
    }
    text += ", in the call with ";
    const std::int32_t count = std::clamp<std::int32_t>(call.count, 0, static_cast<std::int32_t>(call_inputs));
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ", ";
        text += (static_cast<std::size_t>(i) < symbols.size() ? symbols[static_cast<std::size_t>(i)]
                                                              : "x" + std::to_string(i + 1)) +
                " = " + number_text(call.inputs[i]);
    }
    return text;
}

// The worker is gone: stop what it started, remove what it left.
void clean_up_after_worker()
{
    for (const pid_t program : shared->programs)
        if (program > 0)
            kill(program, SIGTERM);
    for (const auto& path : shared->paths)
        if (path[0] != '\0') {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
}

int parent_waits()
{
    forward_interrupts();
    int status = 0;
    while (waitpid(worker, &status, 0) < 0)
        if (errno != EINTR)
            return 1;
    if (shared->own_exit.load() != 0 && WIFEXITED(status))
        return WEXITSTATUS(status);
    clean_up_after_worker();
    std::string cause;
    if (shared->exit_called.load() != 0) {
        cause = "a call of exit";
    } else if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        cause = "signal " + std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : "");
    } else {
        cause = "an exit with status " + std::to_string(WEXITSTATUS(status));
    }
    const std::string call = call_in_progress();
    const std::string who = call.empty() ? "durhost's worker ended by " + cause
                                         : call + ", ended durhost by " + cause;
    std::fprintf(stderr, "\ndurhost: %s; nothing was put in place\n", who.c_str());
    return 1;
}

}  // namespace

int run_guarded(int (*body)(int, char**), int argc, char** argv)
{
    void* mapping = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return body(argc, argv);
    shared = new (mapping) Shared{};
    shared->fatal_thread = -1;
    for (CallInProgress& call : shared->calls)
        call.export_index = -1;
    std::fflush(nullptr);
    const pid_t parent = getpid();
    worker = fork();
    if (worker < 0) {
        munmap(mapping, sizeof(Shared));
        shared = nullptr;
        return body(argc, argv);
    }
    if (worker > 0)
        return parent_waits();
    // The worker: should the parent be killed outright, it is interrupted
    // and cleans up after itself.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        raise(SIGTERM);
    watch_worker_faults();
    const int code = body(argc, argv);
    mark_own_exit();
    return code;
}

void mark_own_exit()
{
    if (shared != nullptr)
        shared->own_exit = 1;
}

void guard_temporary(const std::filesystem::path& path, bool registered)
{
    if (shared == nullptr)
        return;
    std::error_code ec;
    const std::string text = std::filesystem::absolute(path, ec).string();
    if (ec || text.size() >= path_bytes)
        return;
    const std::lock_guard lock(registry_mutex);
    for (auto& slot : shared->paths) {
        if (registered && slot[0] == '\0') {
            std::memcpy(slot, text.c_str(), text.size() + 1);
            return;
        }
        if (!registered && text == slot) {
            slot[0] = '\0';
            return;
        }
    }
}

void guard_program(pid_t pid, bool registered)
{
    if (shared == nullptr)
        return;
    const std::lock_guard lock(registry_mutex);
    for (pid_t& slot : shared->programs)
        if (slot == (registered ? 0 : pid)) {
            slot = registered ? pid : 0;
            return;
        }
}

int guard_export(const std::string& name, const std::string& source, const std::vector<std::string>& symbols)
{
    if (shared == nullptr)
        return -1;
    const int index = shared->exports.fetch_add(1);
    if (index >= static_cast<int>(export_slots))
        return -1;
    ExportName& slot = shared->names[index];
    std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
    std::snprintf(slot.source, sizeof slot.source, "%s", source.c_str());
    std::snprintf(slot.symbols, sizeof slot.symbols, "%s", join_names(symbols, ",").c_str());
    slot.count = static_cast<std::int32_t>(symbols.size());
    return index;
}

void note_call(int export_index, const double* inputs)
{
    if (shared == nullptr || export_index < 0)
        return;
    const std::int32_t count = shared->names[export_index].count;
    const int slot = thread_slot();
    if (slot < 0)
        return;
    CallInProgress& call = shared->calls[slot];
    const std::int32_t kept = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(call_inputs));
    call.count = kept;
    if (kept > 0)
        std::memcpy(call.inputs, inputs, static_cast<std::size_t>(kept) * sizeof(double));
    call.export_index.store(export_index, std::memory_order_release);
}

void end_call()
{
    if (call_slot >= 0)
        shared->calls[call_slot].export_index.store(-1, std::memory_order_release);
}

}  // namespace dur::host
