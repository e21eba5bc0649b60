// The durhost commands. Each returns the process's exit code or throws
// InputError (exit 2) or RunError (exit 1).
#ifndef HOST_CLI_COMMANDS_H
#define HOST_CLI_COMMANDS_H

#include <filesystem>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dur::host {

int list_command(const std::filesystem::path& plugins);

// `model` names a file with a [model] table: an own model instead of an
// export of the bundled plug-ins (then `export_name` is empty).
int eval_command(const std::filesystem::path& plugins, const std::string& export_name,
                 const std::vector<std::string>& assignments, int digits, const std::filesystem::path& model = {});

int batch_command(const std::filesystem::path& plugins, const std::string& export_name,
                  const std::filesystem::path& input, const std::optional<std::filesystem::path>& output,
                  unsigned threads, const std::filesystem::path& model = {});

struct StudyOptions {
    std::filesystem::path plugins;
    std::filesystem::path study;
    std::optional<std::filesystem::path> output;
    unsigned threads = 0;
    bool keep_samples = false;
    bool quiet = false;
};

int study_command(const StudyOptions& options);

struct DesignOptions {
    StudyOptions study;
    std::string solve;  // an input's symbol, or SYMBOL.PARAMETER of a random one
    double beta = 0.0;  // the target
    std::optional<double> at;
    std::string method;  // "sampling", "form"; empty: the study's
    std::optional<std::pair<double, double>> range;
};

int design_command(const DesignOptions& options);

struct CompareOptions {
    std::filesystem::path plugins;
    std::vector<std::filesystem::path> studies;
    std::optional<std::filesystem::path> output;  // default: compare-results
    unsigned threads = 0;
    bool quiet = false;
};

int compare_command(const CompareOptions& options);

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

int network_command(const NetworkOptions& options);

// One task of a network's job array (`task` its number) or its gather job
// (`task` "gather"), run in the network's slurm folder.
int network_task_command(const std::filesystem::path& state, const std::string& task, unsigned threads);

}  // namespace dur::host

#endif
