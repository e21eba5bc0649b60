// durhost: evaluates the durability plug-ins once, over a CSV batch, or in a
// probabilistic study.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include <CLI/CLI.hpp>

#include "analysis/design_method.h"
#include "cli/commands.h"
#include "platform/crash_guard.h"
#include "platform/host_error.h"
#include "platform/large_vector.h"
#include "platform/interrupt.h"

namespace {

using namespace dur::host;

// Everything any command reads from its command line.
struct CommandLine {
    std::string plugins;
    std::string export_name;
    std::vector<std::string> assignments;
    int digits = 6;
    std::string input;
    std::string output;
    unsigned threads = 0;
    std::string study;
    std::string model;
    bool keep_samples = false;
    bool quiet = false;
    std::string solve;
    double beta = 0.0;
    std::optional<double> at;
    std::string method;
    std::vector<double> range;
    std::vector<std::string> studies;
    std::string network;
    bool slurm = false;
    bool status = false;
    bool collect = false;
    std::size_t elements_per_task = 0;
    std::string partition;
    std::string time;
    std::string task;
};

std::optional<std::filesystem::path> output_of(const CommandLine& line)
{
    return line.output.empty() ? std::nullopt : std::optional<std::filesystem::path>(line.output);
}

StudyOptions study_options_of(const CommandLine& line)
{
    StudyOptions options;
    options.plugins = line.plugins;
    options.study = line.study;
    options.output = output_of(line);
    options.threads = line.threads;
    options.keep_samples = line.keep_samples;
    options.quiet = line.quiet;
    return options;
}

void add_study_arguments(CLI::App& app, CommandLine& line)
{
    app.add_option("STUDY.toml", line.study, "the study file")->required();
    app.add_option("-o,--output", line.output, "results folder (default: NAME-results)");
    app.add_option("--threads", line.threads, "threads (default: every core)");
    app.add_flag("--keep-samples", line.keep_samples, "also write samples.csv");
    app.add_flag("--quiet", line.quiet, "print nothing on success");
}

// One row per command: its name, what it does, its arguments and how it runs.
struct Command {
    const char* name;
    const char* summary;
    void (*add_arguments)(CLI::App& app, CommandLine& line);
    int (*run)(const CommandLine& line);
};

const Command commands[] = {
    {"list", "the plug-ins found, their exports and input layouts",
     [](CLI::App&, CommandLine&) {},
     [](const CommandLine& line) { return list_command(line.plugins); }},
    {"eval", "one evaluation; inputs not given take the reference mix",
     [](CLI::App& app, CommandLine& line) {
         app.add_option("EXPORT", line.export_name, "export name, e.g. Mirkast_xCl (none with --model)");
         app.add_option("SYMBOL=VALUE", line.assignments, "inputs by symbol or p1..p16");
         app.add_option("--model", line.model, "a file with a [model] table: an own model instead of an export");
         app.add_option("--digits", line.digits, "significant digits of the result (17 shows every bit)")
             ->check(CLI::Range(1, 17));
     },
     [](const CommandLine& line) {
         return eval_command(line.plugins, line.export_name, line.assignments, line.digits, line.model);
     }},
    {"batch", "one evaluation per CSV row; adds a result column",
     [](CLI::App& app, CommandLine& line) {
         app.add_option("EXPORT", line.export_name, "export name (none with --model)");
         app.add_option("INPUT.csv", line.input, "columns named by symbol or p1..p16");
         app.add_option("--model", line.model, "a file with a [model] table: an own model instead of an export");
         app.add_option("-o,--output", line.output, "output CSV (default: standard output)");
         app.add_option("--threads", line.threads, "threads (default: every core)");
     },
     [](const CommandLine& line) {
         // With --model, the one positional argument is the CSV file.
         if (!line.model.empty() && line.input.empty())
             return batch_command(line.plugins, "", line.export_name, output_of(line), line.threads, line.model);
         if (line.input.empty())
             throw InputError("batch needs an export and a CSV file: durhost batch EXPORT INPUT.csv "
                              "(or durhost batch --model FILE.toml INPUT.csv)");
         return batch_command(line.plugins, line.export_name, line.input, output_of(line), line.threads, line.model);
     }},
    {"study", "a probabilistic study: Pf(t), beta(t), sensitivity, plots",
     add_study_arguments,
     [](const CommandLine& line) { return study_command(study_options_of(line)); }},
    {"design", "the value of an input that meets a target beta, and the study at it",
     [](CLI::App& app, CommandLine& line) {
         add_study_arguments(app, line);
         app.add_option("--solve", line.solve, "the input to solve for: SYMBOL, or SYMBOL.PARAMETER of a random one")
             ->required();
         app.add_option("--beta", line.beta, "the target reliability index")->required();
         app.add_option("--at", line.at, "the service life in years (default: the end of the time grid)");
         app.add_option("--method", line.method, "sampling (common random numbers) or form")
             ->check(CLI::IsMember(design_method_names()));
         app.add_option("--range", line.range, "search between LO and HI")->expected(2);
     },
     [](const CommandLine& line) {
         DesignOptions options;
         options.study = study_options_of(line);
         options.solve = line.solve;
         options.beta = line.beta;
         options.at = line.at;
         options.method = line.method;
         if (line.range.size() == 2)
             options.range = std::pair(line.range[0], line.range[1]);
         return design_command(options);
     }},
    {"compare", "assessments with the same evidence, ranked by how well each explains it",
     [](CLI::App& app, CommandLine& line) {
         app.add_option("STUDY.toml", line.studies, "two or more studies with the same evidence")->required();
         app.add_option("-o,--output", line.output, "results folder (default: compare-results)");
         app.add_option("--threads", line.threads, "threads (default: every core)");
         app.add_flag("--quiet", line.quiet, "print nothing on success");
     },
     [](const CommandLine& line) {
         CompareOptions options;
         options.plugins = line.plugins;
         for (const std::string& study : line.studies)
             options.studies.emplace_back(study);
         options.output = output_of(line);
         options.threads = line.threads;
         options.quiet = line.quiet;
         return compare_command(options);
     }},
    {"network", "many elements, each the base study with its own values, here or on Slurm",
     [](CLI::App& app, CommandLine& line) {
         app.add_option("NETWORK.toml", line.network, "the network file: a base study and a CSV of elements")
             ->required();
         app.add_option("-o,--output", line.output, "results folder (default: NAME-results)");
         app.add_option("--threads", line.threads, "elements at a time on this machine (default: every core)");
         app.add_flag("--quiet", line.quiet, "print nothing on success");
         app.add_flag("--slurm", line.slurm, "submit the elements to Slurm as a job array, and a gather job");
         app.add_option("--elements-per-task", line.elements_per_task,
                        "elements per task (default: a task of about two minutes, timed on one element)")
             ->check(CLI::PositiveNumber);
         app.add_option("--partition", line.partition, "the Slurm partition (default: the cluster's)");
         app.add_option("--time", line.time, "the time limit of a task, HH:MM:SS (default: the partition's)");
         app.add_flag("--status", line.status, "how far a network on Slurm has got");
         app.add_flag("--collect", line.collect, "the network's results from its elements on Slurm");
     },
     [](const CommandLine& line) {
         NetworkOptions options;
         options.plugins = line.plugins;
         options.network = line.network;
         options.output = output_of(line);
         options.threads = line.threads;
         options.quiet = line.quiet;
         options.slurm = line.slurm;
         options.status = line.status;
         options.collect = line.collect;
         options.elements_per_task = line.elements_per_task;
         options.partition = line.partition;
         options.time = line.time;
         return network_command(options);
     }},
    // Run by a network's Slurm jobs, not by users: no summary, so that help
    // does not list it.
    {"network-task", "",
     [](CLI::App& app, CommandLine& line) {
         app.add_option("STATE", line.input, "the network's state.json")->required();
         app.add_option("TASK", line.task, "the task's number, or gather")->required();
         app.add_option("--threads", line.threads, "elements at a time");
     },
     [](const CommandLine& line) { return network_task_command(line.input, line.task, line.threads); }},
};

int run(int argc, char** argv)
{
    CLI::App app{"durhost: when will chlorides or carbonation reach the reinforcement?"};
    app.require_subcommand(1);
    CommandLine line;
    app.add_option("--plugins", line.plugins, "folder of the plug-ins (default: beside durhost)");
    std::vector<std::pair<CLI::App*, const Command*>> subcommands;
    for (const Command& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        if (*command.summary == '\0')
            sub->group("");
        command.add_arguments(*sub, line);
        sub->fallthrough();  // --plugins may stand before or after the command
        subcommands.emplace_back(sub, &command);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? exit_ok : exit_input;
    }
    for (const auto& [sub, command] : subcommands)
        if (sub->parsed())
            return command->run(line);
    return exit_input;
}

// Whatever a command printed must have reached its destination: a full disk
// or /dev/full on standard output is a failure, not a success.
int flush_standard_output(int code)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "durhost: cannot write standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return exit_failure;
    }
    return code;
}

// Everything durhost does, in the worker the crash guard watches.
int durhost(int argc, char** argv)
{
    take_interrupts();
    keep_large_blocks_mapped();
    try {
        return flush_standard_output(run(argc, argv));
    } catch (const InputError& e) {
        std::fprintf(stderr, "durhost: %s\n", e.what());
        return exit_input;
    } catch (const RunError& e) {
        std::fprintf(stderr, "durhost: %s\n", e.what());
        return exit_failure;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "durhost: out of memory\n");
        return exit_failure;
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "durhost: %s: %s\n", e.path1().c_str(), e.code().message().c_str());
        return exit_failure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "durhost: unexpected failure: %s\n", e.what());
        return exit_failure;
    }
}

}  // namespace

int main(int argc, char** argv) { return run_guarded(durhost, argc, argv); }
