/*
 * Runs a network's elements as tasks of Slurm job arrays and gathers what they leave in one
 * results folder. Task t stands for the block of per_task elements that begins at t * per_task,
 * and the folder tells which elements are done, so a repeated submission sends just the tasks that
 * are neither finished nor queued. submit_network works under a file lock, settles the task size
 * once and records its jobs in state.json; slurm_progress and collect_slurm_network read that
 * state back. Inputs are matched to the recorded fingerprint before an earlier state is used.
 * Results go into place through collect_into.
 */
#include "network/slurm_network.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "network/element_folder.h"
#include "network/network_run.h"
#include "network/slurm_queue.h"
#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/interrupt.h"
#include "platform/progress.h"
#include "platform/run_program.h"
#include "platform/utf8_text.h"
#include "plugins/plugin_set.h"
#include "study/element_table.h"

namespace dur::host {
namespace {

// A task should run for minutes: starting one costs about a second.
constexpr double task_seconds = 120.0;

// What a task that was killed left of the element it was running: a
// partial folder beside one that another task has since completed.
void remove_leftovers(const std::filesystem::path& folder)
{
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives no entries instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "elements", ec)) {
        const std::string name = entry.path().filename().string();
        const auto mark = name.rfind(".partial-");
        if (name.front() != '.' || mark == std::string::npos)
            continue;
        // The id lies between the leading dot and the mark: in ".e7.partial-Qx" the mark is at 3,
        // so two characters from position 1 give "e7".
        const std::string id = name.substr(1, mark - 1);
        // Where the element is not done, its partial folder may belong to a task that is still
        // running, so it stays.
        if (valid_element_id(id) && element_done(folder, id)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

// The tasks whose elements are not all done.
std::vector<std::size_t> unfinished_tasks(const NetworkInputs& in, const std::filesystem::path& folder,
                                          std::size_t per_task)
{
    std::vector<std::size_t> tasks;
    const std::size_t n = in.table.elements.size();
    // With 10 elements and 4 per task, task 0 has elements 0 to 3, task 1 has 4 to 7 and task 2
    // has 8 and 9: min() cuts the last block at n. One element not done is enough to list a task,
    // and the break keeps its number from being listed twice.
    for (std::size_t t = 0; t * per_task < n; ++t)
        for (std::size_t k = t * per_task; k < std::min(n, (t + 1) * per_task); ++k)
            if (!element_done(folder, in.table.elements[k].id)) {
                tasks.push_back(t);
                break;
            }
    return tasks;
}

// Elements per task: the user's, or enough for a task to run for minutes,
// timed on the first element that is not done (which is then done).
std::size_t elements_per_task(const SubmitRequest& request, const NetworkInputs& inputs,
                              const ElementRunSettings& settings)
{
    const std::size_t n = inputs.table.elements.size();
    // Rounded up so that the tasks stay within max_slurm_tasks: 2500 elements need at least (2500
    // + 999) / 1000 = 3 in each.
    const std::size_t fewest = (n + max_slurm_tasks - 1) / max_slurm_tasks;
    if (request.elements_per_task > 0) {
        if (request.elements_per_task < fewest)
            throw InputError("--elements-per-task " + std::to_string(request.elements_per_task) + " makes more than " +
                             std::to_string(max_slurm_tasks) + " tasks of " + std::to_string(n) +
                             " elements (Slurm's usual MaxArraySize); give at least " + std::to_string(fewest));
        return request.elements_per_task;
    }
    std::size_t first = 0;
    while (first < n && element_done(settings.folder, inputs.table.elements[first].id))
        ++first;
    // Kept where every element is done and there is nothing to time: 120 elements per task, before
    // the limits below.
    double seconds = 1.0;
    if (first < n) {
        if (request.tell)
            request.tell("timing element " + inputs.table.elements[first].id + " here to size the tasks");
        const auto start = std::chrono::steady_clock::now();
        Progress silent;
        run_elements(settings, {first}, 1, silent);
        // The floor keeps the division below from running away: a millisecond gives 120000
        // elements at most.
        seconds = std::max(1e-3, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // An element of 7 seconds gives ceil(120 / 7) = 18 per task. That is then raised to fewest and
    // held to n; std::clamp needs n to be at least 1.
    const auto timed = static_cast<std::size_t>(std::ceil(task_seconds / seconds));
    return std::clamp(std::max(timed, fewest), std::size_t{1}, n);
}

// An empty string fails too, so callers need no test of their own for a missing field.
bool digits(std::string_view s, std::size_t most)
{
    return !s.empty() && s.size() <= most && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

// A task's number is an element's position divided by per_task, so the numbers kept in the state
// make sense only against the table they were made from. Every path that reuses a state comes
// through here first.
void check_fingerprint(const SlurmState& state, const NetworkInputs& inputs, const std::filesystem::path& shown)
{
    if (state.fingerprint != inputs.fingerprint || state.elements != inputs.table.elements.size())
        throw InputError(shown.string() + " holds a network submitted with other inputs: " + state.network +
                         ", its study, its elements or their evidence changed since; give another -o, or remove " +
                         shown.string() + " to start again");
}

// The files are made in a staging folder, so a collection that throws while making them leaves the
// earlier results standing. The work is done on folder; shown is the same place as the user named
// it, for messages.
NetworkResults collect_into(const NetworkInputs& inputs, const BoundStudy& bound,
                            const std::filesystem::path& folder, const std::filesystem::path& shown)
{
    // Inside the results folder, so that the renames below stay within one file system, which
    // rename cannot leave. mkdtemp writes the real name over the X's, so the path is taken from
    // pattern after the call.
    std::string pattern = (folder / ".collect-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw RunError("cannot create a folder in " + shown.string() + ": " +
                       std::error_code(errno, std::generic_category()).message());
    const std::filesystem::path staging = pattern;
    // Goes with the catch below, which sees exceptions alone.
    const RemoveOnInterrupt cleanup(staging);
    try {
        const RunIdentity identity = identify_run(base_study_shown(inputs), bound.library);
        NetworkResults results = collect_network(inputs, folder, shown, staging, identity);
        for (const std::string& file : network_files()) {
            std::error_code ec;
            // A file that the collection did not write is passed over.
            if (!std::filesystem::exists(staging / file, ec))
                continue;
            std::filesystem::rename(staging / file, folder / file, ec);
            if (ec)
                throw RunError("cannot put " + (shown / file).string() + " in place: " + ec.message());
        }
        std::filesystem::remove_all(staging);
        // Reached only once the results are in place: a collection that fails keeps the partial
        // folders.
        remove_leftovers(folder);
        return results;
    } catch (...) {
        // Errors of the removal are dropped, or they would take the place of the one being passed
        // on.
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
}

namespace {

// An exclusive lock on a file of the network's slurm folder for the life
// of a submission; a second submission finds it taken and is refused.
class SubmissionLock {
public:
    // An flock belongs to the open file, so a copy of the descriptor in another program would keep
    // it held after this object is gone; O_CLOEXEC keeps it out of the programs run meanwhile,
    // such as squeue. The file stays on disk afterwards: its presence means nothing, only the lock
    // does.
    SubmissionLock(const std::filesystem::path& file, const std::filesystem::path& shown)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (fd_ < 0)
            throw RunError("cannot open " + (shown / "slurm" / file.filename()).string() + ": " +
                           std::error_code(errno, std::generic_category()).message());
        // LOCK_NB refuses at once instead of waiting. The descriptor is closed by hand because a
        // constructor that throws gets no destructor call.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            throw InputError(shown.string() + " is being submitted by another durhost network --slurm; wait for it "
                                              "to finish, then see durhost network --status");
        }
    }
    // Closing releases the lock. The kernel does the same when the process dies, so no stale lock
    // has to be cleared.
    ~SubmissionLock() { ::close(fd_); }
    // A copy would close the same descriptor, and the first to go would release the lock for both.
    SubmissionLock(const SubmissionLock&) = delete;
    SubmissionLock& operator=(const SubmissionLock&) = delete;

private:
    int fd_;
};

// state.json names the network's files and folders for the tasks, as JSON
// strings, which are UTF-8: a name in another encoding would reach them
// changed, and every task would fail. Refused before anything is submitted.
void check_names_keep(const SlurmNetwork& where)
{
    // One entry for each path that submit_network puts in the state: a path added there belongs
    // here too.
    const std::pair<const char*, std::string> names[] = {
        {"the current folder", std::filesystem::current_path().string()},
        {"the network file", where.network.string()},
        {"the results folder", where.shown.string()},
        {"the plug-ins' folder", where.plugins.string()},
    };
    for (const auto& [what, name] : names)
        if (!is_utf8(name))
            throw InputError(std::string(what) + " " + valid_utf8(name) +
                             " is not named in UTF-8: a network on Slurm keeps its names in slurm/state.json, "
                             "which holds UTF-8 alone; rename it, or run where every name is UTF-8");
}

}  // namespace

// Meant to be run again: it takes up the recorded state and then leaves queued tasks alone,
// collects, or submits what is neither done nor queued. The checks on names, inputs, sbatch,
// plug-ins and the folder come before the network's folders are made.
SubmitOutcome submit_network(const SubmitRequest& request)
{
    const SlurmNetwork& where = request.where;
    check_names_keep(where);
    const NetworkInputs inputs = read_network_inputs(where.network);
    if (!on_path("sbatch"))
        throw RunError("sbatch is not on the PATH: --slurm submits to Slurm from a machine with its client "
                       "commands (sbatch, squeue)");
    const std::filesystem::path& shown = where.shown;
    const std::filesystem::path folder = std::filesystem::absolute(shown);
    PluginSet plugins(where.plugins);
    const BoundStudy bound = bind_network(plugins, inputs);
    SlurmState state;
    const std::filesystem::path state_file = slurm_folder(folder) / "state.json";
    std::error_code ec;
    const bool resumed = holds_slurm_network(folder);
    // Without the marker, only a missing or empty folder will do, so that a network is not mixed
    // with files that are already there.
    if (!resumed && std::filesystem::exists(folder, ec) &&
        (!std::filesystem::is_directory(folder, ec) || !std::filesystem::is_empty(folder, ec)))
        throw InputError(shown.string() + " exists and is not a network submitted to Slurm; give another -o");
    std::filesystem::create_directories(folder / "elements");
    std::filesystem::create_directories(slurm_folder(folder) / "logs");
    // One submission at a time: two at once would both submit, and the
    // state would keep one of them.
    const SubmissionLock lock(slurm_folder(folder) / "submit.lock", shown);
    // Asked again instead of trusting resumed: another submission may have marked the folder
    // between that look and the lock.
    if (holds_slurm_network(folder)) {
        state = read_slurm_state(state_file);
        check_fingerprint(state, inputs, shown);
    } else {
        state.cwd = std::filesystem::current_path().string();
        state.network = where.network.string();
        state.output = shown.string();
        state.plugins = where.plugins.string();
        state.elements = inputs.table.elements.size();
        state.fingerprint = inputs.fingerprint;
        // Marked at once: a submission cut short is resumed by the next,
        // whatever it had done.
        write_slurm_state(state_file, state);
        // After the state, never before it: the marker alone makes holds_slurm_network say yes,
        // and read_slurm_state throws where state.json is missing.
        write_file_atomically(folder / slurm_marker, "a durhost network on Slurm; see slurm/state.json\n");
    }
    const RunIdentity identity = identify_run(base_study_shown(inputs), bound.library);
    const ElementRunSettings settings{&inputs, &bound, &identity, folder, shown};
    // Still zero after a submission that was cut short while timing. Once set, the size stays for
    // good: the task numbers in state.jobs are blocks of that size, and with another they would
    // point at other elements.
    if (state.per_task == 0) {
        state.per_task = elements_per_task(request, inputs, settings);
        // Saved before any job is submitted, since a job's task numbers cannot be read without it.
        write_slurm_state(state_file, state);
    } else if (request.elements_per_task > 0 && request.elements_per_task != state.per_task && request.tell) {
        request.tell("durhost: " + shown.string() + " was submitted with " + std::to_string(state.per_task) +
                     " elements per task, which stays");
    }
    SubmitOutcome outcome;
    outcome.elements = inputs.table.elements.size();
    outcome.per_task = state.per_task;
    const QueueView queue = read_queue(state.jobs);
    // Unknown, every unfinished task would look unqueued: submitted again
    // beside the running ones, and their gather job cancelled.
    if (!queue.queue_known)
        throw RunError("cannot tell which tasks are queued (" + queue.queue_error + "); nothing was submitted: run "
                       "durhost network --slurm again once the queue answers");
    std::vector<std::size_t> tasks;
    // A task that failed or was killed has left the queue with elements not done, so it is picked
    // up again here.
    for (const std::size_t t : unfinished_tasks(inputs, folder, state.per_task))
        if (!queue.queued.contains(t))
            tasks.push_back(t);
    if (tasks.empty()) {
        // Any task still listed holds back the collection, even one whose elements are all done
        // and that is just completing. The step stays queued, its default.
        if (!queue.queued.empty())
            return outcome;
        outcome.step = SubmitOutcome::Step::collected;
        outcome.results = collect_into(inputs, bound, folder, shown);
        return outcome;
    }
    // Earlier gather jobs go first, as the new submission brings its own. It is also given the
    // arrays that still have tasks queued, which the new array does not repeat.
    cancel_gather_jobs(state.jobs, slurm_folder(folder));
    SlurmJob job = submit_network_jobs(slurm_folder(folder), tasks, queue.active_arrays(), request.slurm);
    outcome.step = SubmitOutcome::Step::submitted;
    // All that the outcome needs from job is read before the move below.
    outcome.gather_refused = job.gather_refused;
    outcome.array = job.array;
    outcome.gather = job.gather;
    outcome.tasks = tasks.size();
    state.jobs.push_back(std::move(job));
    // read_queue knows the network's tasks by the arrays listed here: with this job recorded, the
    // next submission finds its tasks queued and does not send them again.
    write_slurm_state(state_file, state);
    return outcome;
}

// Puts each element in exactly one of done, running, pending, never_submitted and failed, so the
// five add up to elements.
SlurmProgress slurm_progress(const SlurmNetwork& where)
{
    const std::filesystem::path& shown = where.shown;
    const std::filesystem::path folder = std::filesystem::absolute(shown);
    if (!holds_slurm_network(folder))
        throw InputError(shown.string() + " holds no network submitted to Slurm");
    const SlurmState state = read_slurm_state(slurm_folder(folder) / "state.json");
    const NetworkInputs inputs = read_network_inputs(where.network);
    check_fingerprint(state, inputs, shown);
    SlurmProgress progress;
    progress.elements = state.elements;
    progress.per_task = state.per_task;
    // Has to come before the division by per_task below.
    if (state.per_task == 0)
        return progress;
    progress.tasks = state.tasks();
    const QueueView queue = read_queue(state.jobs);
    std::vector<bool> submitted(state.tasks(), false);
    // A task may appear in several jobs, once for each attempt. The bound keeps a number from
    // state.json that is past the last task from writing outside the vector.
    for (const SlurmJob& job : state.jobs)
        for (std::size_t t : job.tasks)
            if (t < submitted.size())
                submitted[t] = true;
    const std::vector<Element>& elements = inputs.table.elements;
    progress.elements = elements.size();
    for (std::size_t k = 0; k < elements.size(); ++k) {
        // The same blocks as in unfinished_tasks: with 4 per task, element 9 is in task 2.
        const std::size_t t = k / state.per_task;
        // Asked before the queue, as an element can be done while its task still runs the others.
        if (element_done(folder, elements[k].id)) {
            ++progress.done;
        } else if (const auto q = queue.queued.find(t); q != queue.queued.end()) {
            // Whatever else squeue reports for a listed task counts as pending.
            ++(q->second.state == "RUNNING" || q->second.state == "COMPLETING" ? progress.running : progress.pending);
        } else if (!submitted[t]) {
            ++progress.never_submitted;
        } else {
            // Submitted once, no longer queued and yet not done. Where sacct gave no ending for
            // the task, the reason is "not in the queue".
            ++progress.failed;
            const auto e = queue.ended.find(t);
            ++progress.failed_by_ending[e != queue.ended.end() ? e->second.state : "not in the queue"];
        }
    }
    // Without an answer from squeue nothing is found queued, so running, pending and failed can be
    // relied on only where queue_known is set.
    progress.queue_known = queue.queue_known;
    progress.queue_error = queue.queue_error;
    std::error_code ec;
    progress.collected = std::filesystem::exists(folder / "network.csv", ec);
    return progress;
}

NetworkResults collect_slurm_network(const SlurmNetwork& where)
{
    const std::filesystem::path& shown = where.shown;
    const std::filesystem::path folder = std::filesystem::absolute(shown);
    if (!holds_slurm_network(folder))
        throw InputError(shown.string() + " holds no network submitted to Slurm (a run on this machine collects "
                                          "its results itself)");
    const SlurmState state = read_slurm_state(slurm_folder(folder) / "state.json");
    const NetworkInputs inputs = read_network_inputs(where.network);
    // Comes before the plug-ins are loaded and anything is written, so changed inputs cannot
    // replace results already collected.
    check_fingerprint(state, inputs, shown);
    PluginSet plugins(where.plugins);
    const BoundStudy bound = bind_network(plugins, inputs);
    return collect_into(inputs, bound, folder, shown);
}

// Checks the form, not the range of each field. "1-12:30" loses its days at the dash, then "12"
// and "30" pass as fields one and two, and the missing colon ends the loop.
bool valid_slurm_time(std::string_view t)
{
    if (const auto dash = t.find('-'); dash != std::string_view::npos) {
        if (!digits(t.substr(0, dash), 5))
            return false;
        t.remove_prefix(dash + 1);
    }
    int fields = 0;
    for (;;) {
        const auto colon = t.find(':');
        // The first field may have 5 digits, for plain minutes, and later ones 2. A fourth field
        // fails, and so does an empty one, as in "10:" or "1-".
        if (!digits(t.substr(0, colon), fields == 0 ? 5 : 2) || ++fields > 3)
            return false;
        if (colon == std::string_view::npos)
            return true;
        t.remove_prefix(colon + 1);
    }
}

// Takes one name per turn, up to the next comma. An empty name fails, which rules out an empty
// string, "a,,b" and a comma at the end.
bool valid_partition_names(std::string_view p)
{
    for (;;) {
        const auto comma = p.find(',');
        const std::string_view name = p.substr(0, comma);
        if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-") !=
                                std::string_view::npos)
            return false;
        if (comma == std::string_view::npos)
            return true;
        p.remove_prefix(comma + 1);
    }
}

}  // namespace dur::host
