/*
 * Finds out which of a network's tasks Slurm still holds and how the others ended. read_queue runs
 * squeue and sacct and hands their output to the two line parsers, which fill one QueueView keyed
 * by task number. The parsers skip lines that do not fit or that belong to other jobs. An answer
 * from squeue decides queue_known; sacct only adds endings, and its failure goes unreported.
 */
#include "network/slurm_queue.h"

#include <algorithm>
#include <sstream>

#include "platform/run_program.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// Fewer than 10 digits keeps std::stoul within range. A bracketed range such as "[4-9]", which
// Slurm prints for pending tasks it has not split up, is refused.
bool is_task_number(const std::string& s)
{
    return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

bool known(const std::vector<std::string>& arrays, const std::string& id)
{
    return std::find(arrays.begin(), arrays.end(), id) != arrays.end();
}

std::string last_line_of(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.substr(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
}

}  // namespace

// Lists an array once however many of its tasks are queued, in the order of the lowest task
// number.
std::vector<std::string> QueueView::active_arrays() const
{
    std::vector<std::string> ids;
    for (const auto& [task, view] : queued)
        if (std::find(ids.begin(), ids.end(), view.job) == ids.end())
            ids.push_back(view.job);
    return ids;
}

void read_squeue_lines(const std::string& text, const std::vector<std::string>& arrays, QueueView& view)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find('|');
        // Where there is no first bar the search starts at npos and finds nothing; npos + 1 would
        // wrap to 0 and search from the front.
        const auto second = line.find('|', first == std::string::npos ? first : first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string job = line.substr(0, first);
        // In "812|4|RUNNING" the bars are at 3 and 5, so one character from position 4 gives task
        // 4.
        const std::string task = line.substr(first + 1, second - first - 1);
        std::string state = line.substr(second + 1);
        // slurm_progress compares states as whole words, so trailing blanks would make RUNNING
        // count as pending.
        while (!state.empty() && (state.back() == '\r' || state.back() == ' '))
            state.pop_back();
        if (known(arrays, job) && is_task_number(task))
            view.queued[std::stoul(task)] = {job, state};
    }
}

void read_sacct_lines(const std::string& text, const std::vector<std::string>& arrays, QueueView& view)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto bar = line.find('|');
        const auto underscore = line.find('_');
        // An underscore after the bar belongs to the state, as in "812|OUT_OF_MEMORY", and the
        // line is not of an array's task.
        if (bar == std::string::npos || underscore == std::string::npos || underscore > bar)
            continue;
        const std::string job = line.substr(0, underscore);
        const std::string task = line.substr(underscore + 1, bar - underscore - 1);
        std::string state = line.substr(bar + 1);
        if (const auto space = state.find(' '); space != std::string::npos)
            state.resize(space);  // "CANCELLED by 0"
        if (known(arrays, job) && is_task_number(task))
            view.ended[std::stoul(task)] = {job, state};  // later arrays come later, and win
    }
}

QueueView read_queue(const std::vector<SlurmJob>& jobs)
{
    QueueView view;
    // Nothing submitted yet: nothing of ours can be queued.
    if (jobs.empty()) {
        // An empty queue counts as known here, so that a first submission goes ahead where
        // submit_network would otherwise stop.
        view.queue_known = true;
        return view;
    }
    std::vector<std::string> arrays;
    arrays.reserve(jobs.size());
    for (const SlurmJob& job : jobs)
        arrays.push_back(job.array);
    // Asks for every job squeue shows; known() then keeps the network's own. --array gives each
    // task its own line, even while pending.
    const ProgramRun squeue =
        run_program({"squeue", "--noheader", "--array", "--format=%F|%K|%T"}, std::filesystem::current_path(), true);
    if (!squeue.started) {
        view.queue_error = "squeue cannot be started";
    } else if (squeue.exit_status != 0) {
        view.queue_error = "squeue failed: " + last_line_of(squeue.errors);
    } else {
        view.queue_known = true;
        read_squeue_lines(squeue.output, arrays, view);
    }
    const std::string ids = join_names(arrays, ",");
    // --allocations leaves out the steps within a task, so each task's state is that of the whole
    // task.
    const ProgramRun sacct = run_program({"sacct", "--noheader", "--parsable2", "--allocations",
                                          "--format=JobID,State", "--jobs=" + ids},
                                         std::filesystem::current_path(), true);
    if (sacct.started && sacct.exit_status == 0)
        read_sacct_lines(sacct.output, arrays, view);
    return view;
}

}  // namespace dur::host
