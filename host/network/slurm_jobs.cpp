/*
 * Sets up a folder for Slurm and submits two jobs from it: an array that runs the elements and a
 * gather job that depends on it. The scripts, the log folder and the link are in place before the
 * first sbatch, because a task may start at once. The array goes first, since its id is part of
 * the gather job's dependency.
 */
#include "network/slurm_jobs.h"

#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/run_program.h"

namespace dur::host {
namespace {

// exec makes durhost's exit status that of the task, which the afterok dependency relies on. The
// relative paths need the --chdir given to sbatch.
constexpr const char* task_script =
    "#!/bin/sh\n"
    "# One task of a durhost network: the elements of block SLURM_ARRAY_TASK_ID.\n"
    "# Written by durhost network --slurm; state.json names everything it reads.\n"
    "exec ./durhost network-task state.json \"$SLURM_ARRAY_TASK_ID\" --threads \"${SLURM_CPUS_PER_TASK:-1}\"\n";

constexpr const char* gather_script =
    "#!/bin/sh\n"
    "# The network's results from its elements, once every task has succeeded.\n"
    "# Written by durhost network --slurm; state.json names everything it reads.\n"
    "exec ./durhost network-task state.json gather\n";

void write_script(const std::filesystem::path& file, const char* text)
{
    write_file_atomically(file, text);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

// This durhost, by a link beside the scripts: its plug-ins are found beside
// the file the link leads to.
void link_durhost(const std::filesystem::path& slurm)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path link = slurm / "durhost";
    // A symlink cannot be created over an existing one. Renaming a finished link over the old one
    // replaces it in one step, so jobs from an earlier submission still find a durhost.
    const std::filesystem::path partial = slurm / "durhost.partial";
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    std::filesystem::create_symlink(self, partial);
    std::filesystem::rename(partial, link);
}

std::string sbatch(std::vector<std::string> argv, const std::filesystem::path& slurm, const SlurmOptions& options,
                   const std::string& script)
{
    if (!options.partition.empty())
        argv.push_back("--partition=" + options.partition);
    if (!options.time.empty())
        argv.push_back("--time=" + options.time);
    // The script goes last: sbatch would hand anything after it to the script.
    argv.push_back(script);
    const ProgramRun run = run_program(argv, slurm, true);
    if (!run.started)
        throw RunError("cannot start sbatch: is Slurm installed on this machine?");
    if (run.exit_status != 0) {
        std::string why = run.errors;
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r'))
            why.pop_back();
        throw RunError("sbatch refused the network's " + script + (why.empty() ? "" : ": " + why));
    }
    // --parsable: "ID" or "ID;CLUSTER".
    std::string id = run.output.substr(0, run.output.find_first_of(";\n"));
    // "4711;alpha" has been cut to "4711" here. Only digits pass, as the id goes into later
    // dependency and scancel arguments.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        throw RunError("sbatch gave no job id for " + script);
    return id;
}

}  // namespace

// Joins neighbours that rise by one: {2,3,5} takes 2 and 3 as a run, then 5 alone, giving "2-3,5".
// The tasks are not sorted here, and an empty list gives an empty string.
std::string array_list(const std::vector<std::size_t>& tasks)
{
    std::string list;
    for (std::size_t k = 0; k < tasks.size();) {
        std::size_t last = k;
        while (last + 1 < tasks.size() && tasks[last + 1] == tasks[last] + 1)
            ++last;
        list += (list.empty() ? "" : ",") + std::to_string(tasks[k]);
        if (last > k)
            list += "-" + std::to_string(tasks[last]);
        k = last + 1;
    }
    return list;
}

void cancel_gather_jobs(const std::vector<SlurmJob>& jobs, const std::filesystem::path& slurm)
{
    // The outcome of scancel is not looked at, so one failure does not keep the others from being
    // cancelled.
    for (const SlurmJob& job : jobs)
        if (!job.gather.empty())
            run_program({"scancel", job.gather}, slurm);
}

SlurmJob submit_network_jobs(const std::filesystem::path& slurm, const std::vector<std::size_t>& tasks,
                             const std::vector<std::string>& after_any, const SlurmOptions& options)
{
    write_script(slurm / "task.sh", task_script);
    write_script(slurm / "gather.sh", gather_script);
    // Slurm does not create the folder of an --output path.
    std::filesystem::create_directories(slurm / "logs");
    link_durhost(slurm);
    SlurmJob job;
    job.tasks = tasks;
    job.array = sbatch({"sbatch", "--parsable", "--job-name=durhost-network", "--chdir=" + slurm.string(),
                        "--output=logs/task-%A_%a.out", "--array=" + array_list(tasks)},
                       slurm, options, "task.sh");
    // The comma means that all conditions must hold: array 812 after job 790 gives
    // "afterok:812,afterany:790".
    std::string dependency = "--dependency=afterok:" + job.array;
    for (const std::string& id : after_any)
        dependency += ",afterany:" + id;
    try {
        job.gather = sbatch({"sbatch", "--parsable", "--job-name=durhost-network-gather",
                             "--chdir=" + slurm.string(), "--output=logs/gather-%j.out", dependency},
                            slurm, options, "gather.sh");
    } catch (const RunError& e) {
        // Throwing here would lose the id of an array that is already submitted.
        job.gather_refused = e.what();
    }
    return job;
}

}  // namespace dur::host
