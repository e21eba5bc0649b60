// The job array that runs a network's elements, a block of them per task,
// and the gather job that builds the network's results once every task has
// succeeded. Both scripts are fixed text: no name the user gave ever stands
// in them. They run in DIR/slurm, beside a link to this durhost and the
// state that names everything else; sbatch gets the rest as arguments.
#ifndef HOST_NETWORK_SLURM_JOBS_H
#define HOST_NETWORK_SLURM_JOBS_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "network/slurm_state.h"

namespace dur::host {

struct SlurmOptions {
    std::string partition;  // empty: the cluster's default
    std::string time;       // HH:MM:SS a task may take; empty: the partition's default
};

// "0-3,7,9-12": the tasks as sbatch's --array takes them.
std::string array_list(const std::vector<std::size_t>& tasks);

// Writes the scripts and the link to durhost into `slurm` (absolute), and
// submits the array of `tasks` and the gather job, which waits for the array
// to succeed and for the jobs in `after_any` to end. Throws RunError with
// sbatch's reason when it refuses the array; a refused gather job is said
// in the job's gather_refused, the array being submitted by then.
SlurmJob submit_network_jobs(const std::filesystem::path& slurm, const std::vector<std::size_t>& tasks,
                             const std::vector<std::string>& after_any, const SlurmOptions& options);

// Cancels the gather jobs of earlier submissions: a task that failed left
// each waiting for a success that will not come, and the new gather job
// takes their place. One that has run is gone already.
void cancel_gather_jobs(const std::vector<SlurmJob>& jobs, const std::filesystem::path& slurm);

}  // namespace dur::host

#endif
