// durhost network: many elements, each a run of the base study with its own
// values, on this machine or as a Slurm job array, and the network's results
// from theirs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include "cli/command.h"
#include "cli/study_options.h"
#include "network/network_collect.h"
#include "network/network_run.h"
#include "network/slurm_jobs.h"
#include "network/slurm_queue.h"
#include "network/slurm_state.h"
#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/interrupt.h"
#include "platform/number_text.h"
#include "platform/parallel.h"
#include "platform/results_folder.h"
#include "platform/run_program.h"
#include "platform/status_line.h"
#include "plugins/plugin_set.h"
#include "sampling/memory_need.h"

namespace dur::host {
namespace {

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

// A task should run for minutes: starting one costs about a second.
constexpr double task_seconds = 120.0;
// Slurm's default MaxArraySize is 1001: task numbers 0 to 1000.
constexpr std::size_t max_tasks = 1000;

std::filesystem::path network_target(const NetworkOptions& options)
{
    return options.output ? *options.output
                          : std::filesystem::path(options.network.stem().string() + "-results");
}

std::vector<std::filesystem::path> input_files(const NetworkInputs& in)
{
    return {in.network.file, in.network.study_path(), in.network.elements_path()};
}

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
    if (holds_slurm_network(target))
        throw InputError(target.string() + " holds a network submitted to Slurm (durhost network --status shows how "
                                           "far it has got); give another -o for a run on this machine");
    const unsigned threads = usable_thread_count(options.threads);
    check_memory(inputs.base, available_bytes() / threads);
    PluginSet plugins(options.plugins);
    const BoundStudy bound = bind_network(plugins, inputs);
    ResultsFolder results(target, input_files(inputs));
    const std::filesystem::path staging = std::filesystem::absolute(results.staging());
    std::filesystem::create_directory(staging / "elements");
    const RunIdentity identity = identify_run(base_study_shown(inputs), bound.library);
    const ElementRunSettings settings{&inputs, &bound, &identity, staging, results.target()};
    std::vector<std::size_t> all(inputs.table.elements.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    NetworkResults network;
    {
        StatusLine status_line;
        Progress progress(status_line.when(!options.quiet && stderr_is_terminal()));
        run_elements(settings, all, threads, progress);
        progress.phase("the network's results", 0);
        network = collect_network(inputs, staging, results.target(), staging, identity);
        results.commit();
        progress.finish();
    }
    if (!options.quiet)
        print_results(network, results.target(), inputs.table.elements.size());
    return exit_ok;
}

// What a task that was killed left of the element it was running: a
// partial folder beside one that another task has since completed.
void remove_leftovers(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "elements", ec)) {
        const std::string name = entry.path().filename().string();
        const auto mark = name.rfind(".partial-");
        if (name.front() != '.' || mark == std::string::npos)
            continue;
        const std::string id = name.substr(1, mark - 1);
        if (valid_element_id(id) && element_done(folder, id)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

// The network's results into a Slurm network's folder: written beside it,
// then each file renamed into place.
NetworkResults collect_into(const NetworkInputs& inputs, const BoundStudy& bound,
                            const std::filesystem::path& folder, const std::filesystem::path& shown)
{
    std::string pattern = (folder / ".collect-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw RunError("cannot create a folder in " + shown.string() + ": " +
                       std::error_code(errno, std::generic_category()).message());
    const std::filesystem::path staging = pattern;
    const RemoveOnInterrupt cleanup(staging);
    try {
        const RunIdentity identity = identify_run(base_study_shown(inputs), bound.library);
        NetworkResults results = collect_network(inputs, folder, shown, staging, identity);
        for (const std::string& file : network_files()) {
            std::error_code ec;
            if (!std::filesystem::exists(staging / file, ec))
                continue;
            std::filesystem::rename(staging / file, folder / file, ec);
            if (ec)
                throw RunError("cannot put " + (shown / file).string() + " in place: " + ec.message());
        }
        std::filesystem::remove_all(staging);
        remove_leftovers(folder);
        return results;
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
}

// The tasks whose elements are not all done.
std::vector<std::size_t> unfinished_tasks(const NetworkInputs& in, const std::filesystem::path& folder,
                                          std::size_t per_task)
{
    std::vector<std::size_t> tasks;
    const std::size_t n = in.table.elements.size();
    for (std::size_t t = 0; t * per_task < n; ++t)
        for (std::size_t k = t * per_task; k < std::min(n, (t + 1) * per_task); ++k)
            if (!element_done(folder, in.table.elements[k].id)) {
                tasks.push_back(t);
                break;
            }
    return tasks;
}

void check_fingerprint(const SlurmState& state, const NetworkInputs& inputs, const std::filesystem::path& shown)
{
    if (state.fingerprint != inputs.fingerprint || state.elements != inputs.table.elements.size())
        throw InputError(shown.string() + " holds a network submitted with other inputs: " + state.network +
                         ", its study, its elements or their evidence changed since; give another -o, or remove " +
                         shown.string() + " to start again");
}

// Elements per task: the user's, or enough for a task to run for minutes,
// timed on the first element that is not done (which is then done).
std::size_t elements_per_task(const NetworkOptions& options, const NetworkInputs& inputs,
                              const ElementRunSettings& settings)
{
    const std::size_t n = inputs.table.elements.size();
    const std::size_t fewest = (n + max_tasks - 1) / max_tasks;
    if (options.elements_per_task > 0) {
        if (options.elements_per_task < fewest)
            throw InputError("--elements-per-task " + std::to_string(options.elements_per_task) + " makes more than " +
                             std::to_string(max_tasks) + " tasks of " + std::to_string(n) +
                             " elements (Slurm's usual MaxArraySize); give at least " + std::to_string(fewest));
        return options.elements_per_task;
    }
    std::size_t first = 0;
    while (first < n && element_done(settings.folder, inputs.table.elements[first].id))
        ++first;
    double seconds = 1.0;
    if (first < n) {
        if (!options.quiet)
            std::fprintf(stderr, "timing element %s here to size the tasks\n", inputs.table.elements[first].id.c_str());
        const auto start = std::chrono::steady_clock::now();
        Progress silent;
        run_elements(settings, {first}, 1, silent);
        seconds = std::max(1e-3, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const auto timed = static_cast<std::size_t>(std::ceil(task_seconds / seconds));
    return std::clamp(std::max(timed, fewest), std::size_t{1}, n);
}

int submit(const NetworkOptions& options)
{
    const NetworkInputs inputs = read_network_inputs(options.network);
    if (!on_path("sbatch"))
        throw RunError("sbatch is not on the PATH: --slurm submits to Slurm from a machine with its client "
                       "commands (sbatch, squeue)");
    const std::filesystem::path shown = network_target(options);
    const std::filesystem::path folder = std::filesystem::absolute(shown);
    PluginSet plugins(options.plugins);
    const BoundStudy bound = bind_network(plugins, inputs);
    SlurmState state;
    const std::filesystem::path state_file = slurm_folder(folder) / "state.json";
    std::error_code ec;
    if (holds_slurm_network(folder)) {
        state = read_slurm_state(state_file);
        check_fingerprint(state, inputs, shown);
    } else {
        if (std::filesystem::exists(folder, ec) &&
            (!std::filesystem::is_directory(folder, ec) || !std::filesystem::is_empty(folder, ec)))
            throw InputError(shown.string() + " exists and is not a network submitted to Slurm; give another -o");
        std::filesystem::create_directories(folder / "elements");
        std::filesystem::create_directories(slurm_folder(folder) / "logs");
        state.cwd = std::filesystem::current_path().string();
        state.network = options.network.string();
        state.output = shown.string();
        state.plugins = options.plugins.string();
        state.elements = inputs.table.elements.size();
        state.fingerprint = inputs.fingerprint;
        // Marked at once: a submission cut short is resumed by the next,
        // whatever it had done.
        write_slurm_state(state_file, state);
        write_file_atomically(folder / slurm_marker, "a durhost network on Slurm; see slurm/state.json\n");
    }
    const RunIdentity identity = identify_run(base_study_shown(inputs), bound.library);
    const ElementRunSettings settings{&inputs, &bound, &identity, folder, shown};
    if (state.per_task == 0) {
        state.per_task = elements_per_task(options, inputs, settings);
        write_slurm_state(state_file, state);
    } else if (options.elements_per_task > 0 && options.elements_per_task != state.per_task && !options.quiet) {
        std::fprintf(stderr, "durhost: %s was submitted with %zu elements per task, which stays\n", shown.c_str(),
                     state.per_task);
    }
    const QueueView queue = read_queue(state.jobs);
    std::vector<std::size_t> tasks;
    for (const std::size_t t : unfinished_tasks(inputs, folder, state.per_task))
        if (!queue.queued.contains(t))
            tasks.push_back(t);
    if (tasks.empty()) {
        if (!queue.queued.empty()) {
            std::printf("every unfinished task is queued or running; durhost network --status shows them\n");
            return exit_ok;
        }
        const NetworkResults results = collect_into(inputs, bound, folder, shown);
        if (!options.quiet)
            print_results(results, shown, inputs.table.elements.size());
        return exit_ok;
    }
    cancel_gather_jobs(state.jobs, slurm_folder(folder));
    SlurmJob job = submit_network_jobs(slurm_folder(folder), tasks, queue.active_arrays(),
                                       {options.partition, options.time});
    const std::string refused = job.gather_refused;
    state.jobs.push_back(std::move(job));
    write_slurm_state(state_file, state);
    const SlurmJob& submitted = state.jobs.back();
    std::printf("job array %s: %zu tasks of up to %zu elements\n", submitted.array.c_str(), tasks.size(),
                state.per_task);
    if (!refused.empty())
        throw RunError(refused + "; collect with durhost network --collect once the tasks have ended");
    std::printf("gather job %s: the network's results once every task has succeeded\n", submitted.gather.c_str());
    return exit_ok;
}

int status(const NetworkOptions& options)
{
    const std::filesystem::path shown = network_target(options);
    const std::filesystem::path folder = std::filesystem::absolute(shown);
    if (!holds_slurm_network(folder))
        throw InputError(shown.string() + " holds no network submitted to Slurm");
    const SlurmState state = read_slurm_state(slurm_folder(folder) / "state.json");
    const NetworkInputs inputs = read_network_inputs(options.network);
    check_fingerprint(state, inputs, shown);
    if (state.per_task == 0) {
        std::printf("%zu elements, no task submitted yet: run durhost network --slurm\n", state.elements);
        return exit_ok;
    }
    const QueueView queue = read_queue(state.jobs);
    std::vector<bool> submitted(state.tasks(), false);
    for (const SlurmJob& job : state.jobs)
        for (std::size_t t : job.tasks)
            if (t < submitted.size())
                submitted[t] = true;
    std::size_t done = 0, running = 0, pending = 0, failed = 0, never = 0;
    std::map<std::string, std::size_t> endings;
    const std::vector<Element>& elements = inputs.table.elements;
    for (std::size_t k = 0; k < elements.size(); ++k) {
        const std::size_t t = k / state.per_task;
        if (element_done(folder, elements[k].id)) {
            ++done;
        } else if (const auto q = queue.queued.find(t); q != queue.queued.end()) {
            ++(q->second.state == "RUNNING" || q->second.state == "COMPLETING" ? running : pending);
        } else if (!submitted[t]) {
            ++never;
        } else {
            ++failed;
            const auto e = queue.ended.find(t);
            ++endings[e != queue.ended.end() ? e->second.state : "not in the queue"];
        }
    }
    std::printf("%zu elements in %zu tasks of %zu: %zu done, %zu running, %zu pending, %zu failed", elements.size(),
                state.tasks(), state.per_task, done, running, pending, failed);
    if (never > 0)
        std::printf(", %zu not submitted", never);
    std::printf("\n");
    for (const auto& [ending, count] : endings)
        std::printf("  failed: %zu elements of tasks that ended %s\n", count, ending.c_str());
    if (!queue.queue_known)
        std::printf("  the queue is unknown (%s): elements not done are counted as failed\n", queue.queue_error.c_str());
    std::error_code ec;
    if (std::filesystem::exists(folder / "network.csv", ec))
        std::printf("collected: %s\n", (shown / "network.csv").c_str());
    else if (failed > 0)
        std::printf("rerun durhost network --slurm to submit the failed tasks again\n");
    return exit_ok;
}

int collect(const NetworkOptions& options)
{
    const std::filesystem::path shown = network_target(options);
    const std::filesystem::path folder = std::filesystem::absolute(shown);
    if (!holds_slurm_network(folder))
        throw InputError(shown.string() + " holds no network submitted to Slurm (a run on this machine collects "
                                          "its results itself)");
    const SlurmState state = read_slurm_state(slurm_folder(folder) / "state.json");
    const NetworkInputs inputs = read_network_inputs(options.network);
    check_fingerprint(state, inputs, shown);
    PluginSet plugins(options.plugins);
    const BoundStudy bound = bind_network(plugins, inputs);
    const NetworkResults results = collect_into(inputs, bound, folder, shown);
    if (!options.quiet)
        print_results(results, shown, inputs.table.elements.size());
    return exit_ok;
}


bool digits(std::string_view s, std::size_t most)
{
    return !s.empty() && s.size() <= most && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// What sbatch takes for --time: minutes, MM:SS, HH:MM:SS, D-HH, D-HH:MM or
// D-HH:MM:SS.
bool slurm_time(std::string_view t)
{
    if (const auto dash = t.find('-'); dash != std::string_view::npos) {
        if (!digits(t.substr(0, dash), 5))
            return false;
        t.remove_prefix(dash + 1);
    }
    int fields = 0;
    for (;;) {
        const auto colon = t.find(':');
        if (!digits(t.substr(0, colon), fields == 0 ? 5 : 2) || ++fields > 3)
            return false;
        if (colon == std::string_view::npos)
            return true;
        t.remove_prefix(colon + 1);
    }
}

// Partition names, one or several with commas.
bool partition_names(std::string_view p)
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

int network_command(const NetworkOptions& options)
{
    if (!options.time.empty() && !slurm_time(options.time))
        throw InputError("--time " + options.time + ": expected the time a task may take as HH:MM:SS (or minutes, "
                         "MM:SS, D-HH:MM:SS)");
    if (!options.partition.empty() && !partition_names(options.partition))
        throw InputError("--partition " + options.partition +
                         ": expected a partition's name (letters, digits, '_', '-', '.'), or several with commas");
    if (static_cast<int>(options.slurm) + static_cast<int>(options.status) + static_cast<int>(options.collect) > 1)
        throw InputError("network takes one of --slurm, --status and --collect");
    if (options.slurm)
        return submit(options);
    if (options.status)
        return status(options);
    if (options.collect)
        return collect(options);
    if (options.elements_per_task > 0 || !options.partition.empty() || !options.time.empty())
        throw InputError("--elements-per-task, --partition and --time are for --slurm");
    return run_locally(options);
}

int network_task_command(const std::filesystem::path& state_file, const std::string& task, unsigned threads)
{
    const SlurmState state = read_slurm_state(std::filesystem::absolute(state_file));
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
    if (task.empty() || task.size() > 9 || task.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(task) >= state.tasks())
        throw InputError("task " + task + " is not one of the network's " + std::to_string(state.tasks()) + " tasks");
    const std::size_t t = std::stoul(task);
    std::vector<std::size_t> block;
    for (std::size_t k = t * state.per_task; k < std::min(state.elements, (t + 1) * state.per_task); ++k)
        block.push_back(k);
    const RunIdentity identity = identify_run(base_study_shown(inputs), bound.library);
    const ElementRunSettings settings{&inputs, &bound, &identity, folder, shown};
    Progress silent;
    run_elements(settings, block, usable_thread_count(threads), silent);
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
