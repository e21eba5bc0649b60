// A network on Slurm, step by step: submitting the tasks whose elements are
// not done, how far it has got, and its results collected into its folder.
// Each step returns what it did; the command says it.
#ifndef HOST_NETWORK_SLURM_NETWORK_H
#define HOST_NETWORK_SLURM_NETWORK_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "network/network_collect.h"
#include "network/network_inputs.h"
#include "network/slurm_jobs.h"
#include "network/slurm_state.h"
#include "run/study_run.h"

namespace dur::host {

// Slurm's default MaxArraySize is 1001: task numbers 0 to 1000.
inline constexpr std::size_t max_slurm_tasks = 1000;

// A network's results folder on Slurm, and what the network is run with.
struct SlurmNetwork {
    std::filesystem::path network;  // the network file, as the user named it
    std::filesystem::path shown;    // the results folder, as the user named it
    std::filesystem::path plugins;
};

struct SubmitRequest {
    SlurmNetwork where;
    std::size_t elements_per_task = 0;  // 0: enough for a task of minutes, timed here on one element
    SlurmOptions slurm;
    // Told what the user should know on the way, a line at a time; null:
    // nothing is told.
    std::function<void(const std::string&)> tell;
};

struct SubmitOutcome {
    enum class Step {
        queued,     // every unfinished task is queued or running already
        collected,  // every element was done: the results were collected
        submitted,  // a job array and its gather job
    };
    Step step = Step::queued;
    std::optional<NetworkResults> results;  // collected
    std::size_t elements = 0;
    std::string array, gather;  // submitted: the jobs' ids
    std::size_t tasks = 0, per_task = 0;
    std::string gather_refused;  // sbatch's reason, where it refused the gather job
};

// Submits the tasks of the network whose elements are not all done and not
// queued, with a gather job; starts the folder where there is none.
SubmitOutcome submit_network(const SubmitRequest& request);

// Where a network on Slurm stands, element by element.
struct SlurmProgress {
    std::size_t elements = 0, tasks = 0, per_task = 0;  // per_task 0: nothing submitted yet
    std::size_t done = 0, running = 0, pending = 0, failed = 0, never_submitted = 0;
    std::map<std::string, std::size_t> failed_by_ending;  // elements of failed tasks, by how the task ended
    bool queue_known = true;
    std::string queue_error;
    bool collected = false;  // network.csv stands
};

SlurmProgress slurm_progress(const SlurmNetwork& where);

// The network's results from its elements, into its folder.
NetworkResults collect_slurm_network(const SlurmNetwork& where);

// For a task of the job array, run in the network's slurm folder: throws
// InputError where the network's inputs changed since it was submitted.
void check_fingerprint(const SlurmState& state, const NetworkInputs& inputs, const std::filesystem::path& shown);

// The network's results into a Slurm network's folder: written beside it,
// then each file renamed into place.
NetworkResults collect_into(const NetworkInputs& inputs, const BoundStudy& bound, const std::filesystem::path& folder,
                            const std::filesystem::path& shown);

// What sbatch takes for --time: minutes, MM:SS, HH:MM:SS, D-HH, D-HH:MM or
// D-HH:MM:SS.
bool valid_slurm_time(std::string_view time);

// Partition names, one or several with commas.
bool valid_partition_names(std::string_view partitions);

}  // namespace dur::host

#endif
