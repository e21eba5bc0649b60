// durhost network: many elements, each a run of the base study with its own
// values, on this machine or as a Slurm job array, and the network's results
// from theirs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/command.h"
#include "cli/study_options.h"
#include "network/network_collect.h"
#include "network/network_run.h"
#include "network/slurm_network.h"
#include "network/slurm_state.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/parallel.h"
#include "platform/results_folder.h"
#include "platform/status_line.h"
#include "plugins/plugin_set.h"
#include "sampling/memory_need.h"

namespace dur::host {
namespace {

// Filled by the command line for network, and by hand from the state file for network-task, which
// sets just the network, output and plug-in paths.
struct NetworkOptions {
    std::filesystem::path plugins;
    std::filesystem::path network;
    std::optional<std::filesystem::path> output;  // default: NAME-results
    unsigned threads = 0;
    bool quiet = false;
    bool slurm = false;    // submit to Slurm
    bool status = false;   // how far a network on Slurm has got
    bool collect = false;  // the network's results from its elements
    std::size_t elements_per_task = 0;  // 0: sized by timing an element
    std::string partition;
    std::string time;
};

// stem() drops the directory as well as the extension, so "roads/coast.toml" gives "coast-results"
// in the current directory, not beside the network file.
std::filesystem::path network_target(const NetworkOptions& options)
{
    return options.output ? *options.output
                          : std::filesystem::path(options.network.stem().string() + "-results");
}

std::vector<std::filesystem::path> input_files(const NetworkInputs& in)
{
    return {in.network.file, in.network.study_path(), in.network.elements_path()};
}

// The rows are taken in the order given, without sorting, so the "first to reach the target" line
// relies on the results being ordered already. A row without a residual prints "-", and with no
// rows the whole line is left out.
void print_results(const NetworkResults& results, const std::filesystem::path& shown, std::size_t elements)
{
    std::printf("%zu elements: %s\n", elements, (shown / "network.csv").c_str());
    std::printf("report: %s, workbook: %s\n", (shown / "report.html").c_str(), (shown / "results.xlsx").c_str());
    std::printf("%s\n", results.plots.c_str());
    const std::size_t shown_rows = std::min<std::size_t>(5, results.rows.size());
    if (shown_rows > 0)
        std::printf("first to reach the target (years from today):");
    for (std::size_t k = 0; k < shown_rows; ++k) {
        const ElementRow& r = results.rows[k];
        std::printf(" %s %s%s", r.element->id.c_str(), r.residual ? quoted_number(*r.residual).c_str() : "-",
                    k + 1 < shown_rows ? "," : "\n");
    }
}

int run_locally(const NetworkOptions& options)
{
    const NetworkInputs inputs = read_network_inputs(options.network);
    const std::filesystem::path target = network_target(options);
    // A folder that belongs to a Slurm network is refused before anything is created, since this
    // run would put its own results in the same place.
    if (holds_slurm_network(target))
        throw InputError(target.string() + " holds a network submitted to Slurm (durhost network --status shows how "
                                           "far it has got); give another -o for a run on this machine");
    const unsigned threads = usable_thread_count(options.threads);
    // Up to this many elements run at the same time, so each may use just its share of the memory:
    // 16 GiB free and 8 threads leave 2 GiB for one element.
    check_memory(inputs.base, available_bytes() / threads);
    PluginSet plugins(options.plugins);
    const BoundStudy bound = bind_network(plugins, inputs);
    ResultsFolder results(target, input_files(inputs));
    const std::filesystem::path staging = std::filesystem::absolute(results.staging());
    std::filesystem::create_directory(staging / "elements");
    const RunIdentity identity = identify_run(base_study_shown(inputs), bound.library);
    // The settings hold pointers to inputs, bound and identity, so these locals must outlive
    // run_elements.
    const ElementRunSettings settings{&inputs, &bound, &identity, staging, results.target()};
    // run_elements takes the indices to run. A local run lists the whole table, where a Slurm task
    // passes one block of it.
    std::vector<std::size_t> all(inputs.table.elements.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    // Declared outside the block so that the summary can be printed after the status line has been
    // destroyed and no longer shares the terminal.
    NetworkResults network;
    {
        StatusLine status_line;
        Progress progress(status_line.when(!options.quiet && stderr_is_terminal()));
        run_elements(settings, all, threads, progress);
        progress.phase("the network's results", 0);
        // The network's results are built from the elements in staging and written beside them, so
        // this has to come before commit. An exception in either step skips the commit, and the
        // target does not receive half a network.
        network = collect_network(inputs, staging, results.target(), staging, identity);
        results.commit();
        progress.finish();
    }
    if (!options.quiet)
        print_results(network, results.target(), inputs.table.elements.size());
    return exit_ok;
}

// Submit, status and collect find the network through the same derived paths, so a -o given to
// --slurm must be given again to --status and --collect.
SlurmNetwork slurm_network(const NetworkOptions& options)
{
    return {options.network, network_target(options), options.plugins};
}

int submit(const NetworkOptions& options)
{
    SubmitRequest request{slurm_network(options), options.elements_per_task, {options.partition, options.time}, {}};
    if (!options.quiet)
        request.tell = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    // The outcome's step decides which of its fields are read: results is dereferenced after
    // collected alone, and the array and gather fields are read after submitted.
    const SubmitOutcome outcome = submit_network(request);
    switch (outcome.step) {
    case SubmitOutcome::Step::queued:
        std::printf("every unfinished task is queued or running; durhost network --status shows them\n");
        break;
    case SubmitOutcome::Step::collected:
        if (!options.quiet)
            print_results(*outcome.results, request.where.shown, outcome.elements);
        break;
    case SubmitOutcome::Step::submitted:
        std::printf("job array %s: %zu tasks of up to %zu elements\n", outcome.array.c_str(), outcome.tasks,
                    outcome.per_task);
        // The array is already submitted at this point, so its line is printed first and the user
        // has the job's id even though the command ends in an error.
        if (!outcome.gather_refused.empty())
            throw RunError(outcome.gather_refused +
                           "; collect with durhost network --collect once the tasks have ended");
        std::printf("gather job %s: the network's results once every task has succeeded\n", outcome.gather.c_str());
        break;
    }
    return exit_ok;
}

int status(const NetworkOptions& options)
{
    const SlurmNetwork where = slurm_network(options);
    const SlurmProgress p = slurm_progress(where);
    // No block size has been recorded, so there are no tasks to count and the breakdown below
    // would have no meaning.
    if (p.per_task == 0) {
        std::printf("%zu elements, no task submitted yet: run durhost network --slurm\n", p.elements);
        return exit_ok;
    }
    std::printf("%zu elements in %zu tasks of %zu: %zu done, %zu running, %zu pending, %zu failed", p.elements,
                p.tasks, p.per_task, p.done, p.running, p.pending, p.failed);
    if (p.never_submitted > 0)
        std::printf(", %zu not submitted", p.never_submitted);
    std::printf("\n");
    for (const auto& [ending, count] : p.failed_by_ending)
        std::printf("  failed: %zu elements of tasks that ended %s\n", count, ending.c_str());
    // Without the queue a waiting element cannot be told from a lost one, so this line qualifies
    // the failed count printed above.
    if (!p.queue_known)
        std::printf("  the queue is unknown (%s): elements not done are counted as failed\n", p.queue_error.c_str());
    if (p.collected)
        std::printf("collected: %s\n", (where.shown / "network.csv").c_str());
    else if (p.failed > 0)
        std::printf("rerun durhost network --slurm to submit the failed tasks again\n");
    return exit_ok;
}

int collect(const NetworkOptions& options)
{
    const SlurmNetwork where = slurm_network(options);
    const NetworkResults results = collect_slurm_network(where);
    // The network's inputs are not read here, so the number of rows stands in for the number of
    // elements.
    if (!options.quiet)
        print_results(results, where.shown, results.rows.size());
    return exit_ok;
}

// Checks the texts meant for Slurm first, then that at most one mode is chosen, and only then
// dispatches. With no mode flag the network runs on this machine.
int network_command(const NetworkOptions& options)
{
    if (!options.time.empty() && !valid_slurm_time(options.time))
        throw InputError("--time " + options.time + ": expected the time a task may take as HH:MM:SS (or minutes, "
                         "MM:SS, D-HH:MM:SS)");
    if (!options.partition.empty() && !valid_partition_names(options.partition))
        throw InputError("--partition " + options.partition +
                         ": expected a partition's name (letters, digits, '_', '-', '.'), or several with commas");
    // Each flag counts as 0 or 1, so a sum above 1 means that two modes were asked for together.
    if (static_cast<int>(options.slurm) + static_cast<int>(options.status) + static_cast<int>(options.collect) > 1)
        throw InputError("network takes one of --slurm, --status and --collect");
    if (options.slurm)
        return submit(options);
    if (options.status)
        return status(options);
    if (options.collect)
        return collect(options);
    // Reached with no mode flag set, so these options would have no effect on a local run and are
    // refused instead of being ignored. The option's own check rejects 0, so 0 elements per task
    // can only mean that it was not given.
    if (options.elements_per_task > 0 || !options.partition.empty() || !options.time.empty())
        throw InputError("--elements-per-task, --partition and --time are for --slurm");
    return run_locally(options);
}

// Runs inside a Slurm job. It rebuilds the submission's paths from the state file, checks the
// inputs against its fingerprint, and then either gathers the network's results or runs one block
// of elements.
int network_task_command(const std::filesystem::path& state_file, const std::string& task, unsigned threads)
{
    const SlurmState state = read_slurm_state(std::filesystem::absolute(state_file));
    // The paths in the state may be relative to the directory of the submission, so the change of
    // directory must come before the inputs are read and before the results folder is made
    // absolute below.
    if (chdir(state.cwd.c_str()) != 0)
        throw RunError("cannot enter " + state.cwd + ", where the network was submitted");
    NetworkOptions options;
    options.network = state.network;
    options.output = state.output;
    options.plugins = state.plugins;
    const NetworkInputs inputs = read_network_inputs(options.network);
    const std::filesystem::path shown = state.output;
    check_fingerprint(state, inputs, shown);
    const std::filesystem::path folder = std::filesystem::absolute(shown);
    PluginSet plugins(options.plugins);
    const BoundStudy bound = bind_network(plugins, inputs);
    if (task == "gather") {
        const NetworkResults results = collect_into(inputs, bound, folder, shown);
        print_results(results, shown, inputs.table.elements.size());
        return exit_ok;
    }
    // The order of the tests matters: stoul runs only on one to nine digits, which cannot overflow
    // even a 32-bit unsigned long (at most 999999999). Signs, spaces and empty text are refused
    // before it.
    if (task.empty() || task.size() > 9 || task.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(task) >= state.tasks())
        throw InputError("task " + task + " is not one of the network's " + std::to_string(state.tasks()) + " tasks");
    const std::size_t t = std::stoul(task);
    std::vector<std::size_t> block;
    // The last block may be short. With 25 elements and 10 per task, task 2 starts at 20 and stops
    // at min(25, 30), giving indices 20 to 24.
    for (std::size_t k = t * state.per_task; k < std::min(state.elements, (t + 1) * state.per_task); ++k)
        block.push_back(k);
    const RunIdentity identity = identify_run(base_study_shown(inputs), bound.library);
    // Unlike a local run there is no staging folder: the tasks write into the shared results
    // folder, where the gather job's collect_into looks for their elements.
    const ElementRunSettings settings{&inputs, &bound, &identity, folder, shown};
    Progress silent;
    run_elements(settings, block, usable_thread_count(threads), silent);
    // front and back need a block that is not empty, so state.tasks() must not count a task beyond
    // the last element. Elements are shown from 1: indices 20 to 24 print as 21 to 25.
    std::printf("task %zu: elements %zu to %zu done\n", t, block.front() + 1, block.back() + 1);
    return exit_ok;
}

class NetworkCommand final : public Command {
public:
    void declare(CLI::App& app) override
    {
        app.add_option("NETWORK.toml", options_.network, "the network file: a base study and a CSV of elements")
            ->required();
        declare_output(app, options_.output, "results folder (default: NAME-results)");
        app.add_option("--threads", options_.threads, "elements at a time on this machine (default: every core)");
        app.add_flag("--quiet", options_.quiet, "print nothing on success");
        app.add_flag("--slurm", options_.slurm, "submit the elements to Slurm as a job array, and a gather job");
        app.add_option("--elements-per-task", options_.elements_per_task,
                       "elements per task (default: a task of about two minutes, timed on one element)")
            ->check(CLI::PositiveNumber);
        app.add_option("--partition", options_.partition, "the Slurm partition (default: the cluster's)");
        app.add_option("--time", options_.time, "the time limit of a task, HH:MM:SS (default: the partition's)");
        app.add_flag("--status", options_.status, "how far a network on Slurm has got");
        app.add_flag("--collect", options_.collect, "the network's results from its elements on Slurm");
    }
    int run(const std::filesystem::path& plugins) override
    {
        // The plug-in path arrives with the call to run, not through declare, so it has to be
        // stored before the options are passed on.
        options_.plugins = plugins;
        return network_command(options_);
    }

private:
    NetworkOptions options_;
};

// One task of a network's job array, or its gather job.
class NetworkTaskCommand final : public Command {
public:
    void declare(CLI::App& app) override
    {
        app.add_option("STATE", state_, "the network's state.json")->required();
        app.add_option("TASK", task_, "the task's number, or gather")->required();
        app.add_option("--threads", threads_, "elements at a time");
    }
    // The plug-in path given here is ignored; the one recorded in the state file is used, so that
    // a task loads what the submission named.
    int run(const std::filesystem::path&) override { return network_task_command(state_, task_, threads_); }

private:
    std::filesystem::path state_;
    std::string task_;
    unsigned threads_ = 0;
};

}  // namespace

extern const CommandRow network_row = {"network",
                                       "many elements, each the base study with its own values, here or on Slurm",
                                       make_command<NetworkCommand>};
// Run by a network's Slurm jobs, not by users: no summary, so that help
// does not list it.
extern const CommandRow network_task_row = {"network-task", "", make_command<NetworkTaskCommand>};

}  // namespace dur::host
