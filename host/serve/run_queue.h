// The workbench's runs, one at a time per workspace, in the order they were
// asked for. Each run is durhost itself, started as a program with an
// argument vector: the same engine and the same messages as the command
// line, its results folder put in place whole or not at all, and an own
// model that crashes ends that run only, named by it, never the server.
#ifndef HOST_SERVE_RUN_QUEUE_H
#define HOST_SERVE_RUN_QUEUE_H

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dur::host {

// Runs waiting at most: a page that submits in a loop cannot grow the
// server; and the finished ones it remembers.
inline constexpr std::size_t max_waiting_runs = 16;
inline constexpr std::size_t max_remembered_runs = 64;

// What a run is asked to do: a durhost command, its options, the studies
// it reads (names inside the workspace, each with its text as it was sent:
// the run reads that text, not what is saved under the name later), and
// the results folder it writes.
struct RunRequest {
    std::string command;  // "study", "design", "alternatives"
    std::vector<std::string> options;
    std::vector<std::string> studies;
    std::vector<std::string> texts;  // one per study
    std::string results;             // relative to the workspace
    std::string title;               // what the page calls it
};

enum class RunState { queued, running, done, failed, cancelled };
const char* run_state_name(RunState state);

struct RunStatus {
    int id = 0;
    RunRequest request;
    RunState state = RunState::queued;
    std::string phase;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string message;  // durhost's own words, where it failed
    double seconds = 0.0;
};

class RunQueue {
public:
    // `durhost`: the program to run; `leading`: arguments before the
    // command (--plugins); runs start in `workspace` and read user files
    // from it only.
    RunQueue(std::filesystem::path durhost, std::vector<std::string> leading, std::filesystem::path workspace);
    // Cancels what runs and what waits, and waits for the run to end.
    ~RunQueue();
    RunQueue(const RunQueue&) = delete;
    RunQueue& operator=(const RunQueue&) = delete;

    // Queues a run; its id. InputError when too many are waiting.
    int submit(RunRequest request);
    // Cancels a waiting or running run; false when there is none such.
    bool cancel(int id);
    // The runs, latest last (the most recent ones only).
    std::vector<RunStatus> runs() const;

private:
    void work();
    void run_one(int id);
    RunStatus* find(int id);
    void changed();

    std::filesystem::path durhost_;
    std::vector<std::string> leading_;
    std::filesystem::path workspace_;
    std::filesystem::path snapshots_;  // a private folder of the studies as sent
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    std::deque<RunStatus> runs_;
    int next_id_ = 1;
    pid_t running_pid_ = -1;  // while a run's program may be sent a signal
    bool cancel_running_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace dur::host

#endif
