/*
 * Keeps a list of runs and starts them one after another as child processes from a single worker
 * thread. submit() adds to the list under mutex_ and wakes the worker, which marks the oldest
 * queued run as running and lets go of the lock while run_one() starts the program and waits for
 * it. The program's callbacks take the same lock to record its pid and progress, so that cancel()
 * can signal it and runs() can copy its state.
 */
#include "serve/run_queue.h"

#include <signal.h>

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <fstream>

#include "platform/host_error.h"
#include "platform/run_program.h"

namespace dur::host {
namespace {

// Indexed by RunState's value, so the order is that of its enumerators.
const char* const state_names[] = {"queued", "running", "done", "failed", "cancelled"};

// Reads the leading digits: "12x" gives 12. Text with none, or a number too large, leaves 0.
std::uint64_t number_of(std::string_view text)
{
    std::uint64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// durhost's message, as the command line shows it, without the leading
// "durhost: " and the workspace's folder.
std::string message_of(std::string errors, const std::string& folder)
{
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r'))
        errors.pop_back();
    // `at` stays put after erasing, on the text that moved up. An empty `folder` would match
    // without end; the caller's ends in a slash.
    for (std::size_t at = errors.find(folder); at != std::string::npos; at = errors.find(folder, at))
        errors.erase(at, folder.size());
    for (std::size_t at = errors.find("durhost: "); at != std::string::npos; at = errors.find("durhost: ", at))
        errors.erase(at, 9);
    // The end is kept: of 5000 characters the first 1000 go.
    constexpr std::size_t shown = 4000;
    return errors.size() > shown ? errors.substr(errors.size() - shown) : errors;
}

}  // namespace

const char* run_state_name(RunState state) { return state_names[static_cast<int>(state)]; }

// A folder of this server's own, readable by its user only.
std::filesystem::path private_folder()
{
    std::string name = (std::filesystem::temp_directory_path() / "durhost-serve-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr)
        throw RunError("cannot make a folder for the workbench's runs in " +
                       std::filesystem::temp_directory_path().string());
    return name;
}

RunQueue::RunQueue(std::filesystem::path durhost, std::vector<std::string> leading, std::filesystem::path workspace)
    : durhost_(std::move(durhost)), leading_(std::move(leading)), workspace_(std::move(workspace)),
      snapshots_(private_folder())
{
    // Started in the body, when the members that work() uses are all built.
    worker_ = std::thread([this] { work(); });
}

RunQueue::~RunQueue()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        for (RunStatus& run : runs_)
            if (run.state == RunState::queued)
                run.state = RunState::cancelled;
        if (running_pid_ > 0)
            kill(running_pid_, SIGTERM);
        cancel_running_ = true;
    }
    wake_.notify_all();
    // The worker may still be in run_one(), which uses the copies and the list; the folder goes
    // only after it has ended.
    worker_.join();
    std::error_code ignored;
    std::filesystem::remove_all(snapshots_, ignored);
}

void RunQueue::changed()
{
    wake_.notify_all();
}

// Call with mutex_ held. The pointer stays good while its run is in the list: a deque's push_back
// and pop_front do not move the other elements.
RunStatus* RunQueue::find(int id)
{
    for (RunStatus& run : runs_)
        if (run.id == id)
            return &run;
    return nullptr;
}

int RunQueue::submit(RunRequest request)
{
    const std::lock_guard lock(mutex_);
    const auto waiting = std::count_if(runs_.begin(), runs_.end(),
                                       [](const RunStatus& r) { return r.state == RunState::queued; });
    if (static_cast<std::size_t>(waiting) >= max_waiting_runs)
        throw InputError("the queue is full: " + std::to_string(max_waiting_runs) + " runs are waiting");
    RunStatus run;
    run.id = next_id_++;
    run.request = std::move(request);
    runs_.push_back(std::move(run));
    // Stops at the first run that waits or runs, so the list can pass its limit for a while, but
    // run_one() still finds its run.
    while (runs_.size() > max_remembered_runs && runs_.front().state != RunState::queued &&
           runs_.front().state != RunState::running)
        runs_.pop_front();
    changed();
    return runs_.back().id;
}

bool RunQueue::cancel(int id)
{
    const std::lock_guard lock(mutex_);
    RunStatus* run = find(id);
    if (run == nullptr)
        return false;
    if (run->state == RunState::queued) {
        run->state = RunState::cancelled;
        changed();
        return true;
    }
    if (run->state != RunState::running)
        return false;
    // The state stays running until run_one() sees the program end.
    cancel_running_ = true;
    if (running_pid_ > 0)
        kill(running_pid_, SIGTERM);
    return true;
}

std::vector<RunStatus> RunQueue::runs() const
{
    const std::lock_guard lock(mutex_);
    return {runs_.begin(), runs_.end()};
}

void RunQueue::work()
{
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] {
            return stopping_ || std::any_of(runs_.begin(), runs_.end(),
                                            [](const RunStatus& r) { return r.state == RunState::queued; });
        });
        if (stopping_)
            return;
        const auto next = std::find_if(runs_.begin(), runs_.end(),
                                       [](const RunStatus& r) { return r.state == RunState::queued; });
        next->state = RunState::running;
        next->phase = "starting";
        // Cleared in the same locked stretch that marks the run as running: a cancel meant for the
        // run before cannot carry over, and one for this run cannot be lost.
        cancel_running_ = false;
        const int id = next->id;
        changed();
        lock.unlock();
        run_one(id);
        lock.lock();
    }
}

void RunQueue::run_one(int id)
{
    // durhost --progress-lines --workspace-only W [--as-sent STUDY COPY]...
    //   COMMAND OPTIONS -o RESULTS --quiet -- STUDIES: after "--" no name
    // is read as an option, whatever it begins with.
    std::vector<std::string> argv{durhost_.string(), "--progress-lines", "--workspace-only", workspace_.string()};
    argv.insert(argv.end(), leading_.begin(), leading_.end());
    std::vector<std::filesystem::path> copies;
    bool copied = true;
    {
        const std::lock_guard lock(mutex_);
        const RunRequest& request = find(id)->request;
        for (std::size_t k = 0; k < request.studies.size(); ++k) {
            // Ids are not used twice, so names do not clash: run 7 with two studies gets 7-0.toml
            // and 7-1.toml.
            const std::filesystem::path copy = snapshots_ / (std::to_string(id) + "-" + std::to_string(k) + ".toml");
            std::ofstream out(copy, std::ios::binary);
            out << request.texts.at(k);
            out.close();
            // Checked after close(), which writes out what is still buffered and may fail there.
            copied = copied && !out.fail();
            copies.push_back(copy);
            argv.insert(argv.end(), {"--as-sent", (workspace_ / request.studies[k]).string(), copy.string()});
        }
        argv.push_back(request.command);
        argv.insert(argv.end(), request.options.begin(), request.options.end());
        argv.insert(argv.end(), {"-o", request.results, "--quiet", "--"});
        argv.insert(argv.end(), request.studies.begin(), request.studies.end());
    }
    ProgramWatch watch;
    watch.started = [this](pid_t pid) {
        const std::lock_guard lock(mutex_);
        running_pid_ = pid;
        // A cancel that came before the pid was known could signal nothing; its flag is acted on
        // here.
        if (cancel_running_)
            kill(pid, SIGTERM);
    };
    watch.ended = [this] {
        const std::lock_guard lock(mutex_);
        // Once the program is gone the system may give its pid to another process, which cancel()
        // must not signal.
        running_pid_ = -1;
    };
    watch.line = [this, id](std::string_view line) {
        // progress<TAB>PHASE<TAB>DONE<TAB>TOTAL
        if (!line.starts_with("progress\t"))
            return;
        line.remove_prefix(9);
        // With "sampling", 500 and 1000 between tabs, a is 8 and b is 12, so the middle number is
        // the 3 characters from 9.
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string_view::npos ? a : line.find('\t', a + 1);
        if (b == std::string_view::npos)
            return;
        const std::lock_guard lock(mutex_);
        RunStatus* run = find(id);
        run->phase = std::string(line.substr(0, a));
        run->done = number_of(line.substr(a + 1, b - a - 1));
        run->total = number_of(line.substr(b + 1));
        changed();
    };
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun ran = copied ? run_program(argv, workspace_, watch) : ProgramRun{};
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    for (const std::filesystem::path& copy : copies) {
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
    }
    const std::lock_guard lock(mutex_);
    RunStatus& run = *find(id);
    run.seconds = took.count();
    if (!copied) {
        run.state = RunState::failed;
        run.message = "the study could not be kept as it was sent, in " + snapshots_.string();
    } else if (!ran.started) {
        run.state = RunState::failed;
        run.message = "durhost could not be started";
    } else if (ran.exit_status == 0) {
        // Tested before the cancel flag: a program that exits with 0 in spite of a cancel counts
        // as done.
        run.state = RunState::done;
    } else if (cancel_running_) {
        run.state = RunState::cancelled;
        run.message = "cancelled; nothing was put in place";
    } else {
        run.state = RunState::failed;
        // With the slash added, a file of the workspace is named relative to it: "/w/a.toml" reads
        // "a.toml".
        run.message = message_of(ran.errors, workspace_.string() + "/");
    }
    changed();
}

}  // namespace dur::host
