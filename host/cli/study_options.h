// What study and design read from their command lines alike.
#ifndef HOST_CLI_STUDY_OPTIONS_H
#define HOST_CLI_STUDY_OPTIONS_H

#include <filesystem>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace dur::host {

struct StudyOptions {
    std::filesystem::path plugins;
    std::filesystem::path study;
    std::optional<std::filesystem::path> output;  // default: NAME-results
    unsigned threads = 0;
    bool keep_samples = false;
    bool quiet = false;
};

void declare_study_options(CLI::App& app, StudyOptions& options);

// -o, --output: a path, where an empty one is none (the default).
void declare_output(CLI::App& app, std::optional<std::filesystem::path>& output, const std::string& help);

}  // namespace dur::host

#endif
