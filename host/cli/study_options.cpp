/*
 * Binds command-line options to variables the caller owns, with the output option split off so
 * that commands with other options can share its handling.
 */
#include "cli/study_options.h"

namespace dur::host {

void declare_output(CLI::App& app, std::optional<std::filesystem::path>& output, const std::string& help)
{
    // The callback keeps a reference to output and runs during parsing, so the variable must
    // outlive the parse.
    app.add_option_function<std::string>(
        "-o,--output",
        [&output](const std::string& path) {
            output = path.empty() ? std::nullopt : std::optional<std::filesystem::path>(path);
        },
        help);
}

void declare_study_options(CLI::App& app, StudyOptions& options)
{
    app.add_option("STUDY.toml", options.study, "the study file")->required();
    declare_output(app, options.output, "results folder (default: NAME-results)");
    app.add_option("--threads", options.threads, "threads (default: every core)");
    app.add_flag("--keep-samples", options.keep_samples, "also write samples.csv");
    app.add_flag("--quiet", options.quiet, "print nothing on success");
}

}  // namespace dur::host
