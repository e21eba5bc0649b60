// A network submitted to Slurm keeps what its tasks, --status, a rerun and
// the gather job need in DIR/slurm/state.json: the submitter's working
// directory and the names as the user gave them (so that every task sees
// the network as the submitter did, and its results are those of a local
// run), the blocks of elements, and the jobs submitted so far.
#ifndef HOST_NETWORK_SLURM_STATE_H
#define HOST_NETWORK_SLURM_STATE_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace dur::host {

struct SlurmJob {
    std::string array;   // the job array's id
    std::string gather;  // the gather job's id
    std::vector<std::size_t> tasks;
    std::string gather_refused;  // why sbatch refused the gather job; not kept
};

struct SlurmState {
    std::string cwd;      // the submitter's working directory, absolute
    std::string network;  // as the user named it
    std::string output;   // as the user named it
    std::string plugins;  // as the user named it; empty: beside durhost
    std::size_t elements = 0;
    std::size_t per_task = 0;  // 0: not sized yet, nothing submitted
    std::string fingerprint;  // of the inputs it was submitted with
    std::vector<SlurmJob> jobs;

    std::size_t tasks() const { return per_task == 0 ? 0 : (elements + per_task - 1) / per_task; }
};

// The file that marks a folder as a network on Slurm.
inline constexpr const char* slurm_marker = ".durhost-network";

std::filesystem::path slurm_folder(const std::filesystem::path& network_folder);
bool holds_slurm_network(const std::filesystem::path& network_folder);

// Throws RunError naming the file when it cannot be read or is not one
// that durhost wrote.
SlurmState read_slurm_state(const std::filesystem::path& file);
void write_slurm_state(const std::filesystem::path& file, const SlurmState& state);

}  // namespace dur::host

#endif
