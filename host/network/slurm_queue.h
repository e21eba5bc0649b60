// What Slurm says of a network's tasks: squeue for those it still holds
// (pending or running), sacct, where the cluster keeps accounts, for how
// the others ended.
#ifndef HOST_NETWORK_SLURM_QUEUE_H
#define HOST_NETWORK_SLURM_QUEUE_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "network/slurm_state.h"

namespace dur::host {

struct TaskView {
    std::string job;    // the array's id
    std::string state;  // PENDING, RUNNING, ... as Slurm words it
};

struct QueueView {
    bool queue_known = false;  // squeue answered
    std::string queue_error;   // why not
    std::map<std::size_t, TaskView> queued;  // by task: pending or running
    std::map<std::size_t, TaskView> ended;   // by task, from sacct: how the last attempt ended
    // The arrays with tasks still queued.
    std::vector<std::string> active_arrays() const;
};

QueueView read_queue(const std::vector<SlurmJob>& jobs);

// Parses squeue --array --format=%F|%K|%T (array id, task, state) and
// sacct --parsable2 --format=JobID,State ("ID_TASK|STATE") lines, keeping
// those of `arrays`. Exposed for the tests.
void read_squeue_lines(const std::string& text, const std::vector<std::string>& arrays, QueueView& view);
void read_sacct_lines(const std::string& text, const std::vector<std::string>& arrays, QueueView& view);

}  // namespace dur::host

#endif
