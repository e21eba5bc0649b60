// A probabilistic study from a TOML file: read and check it, run it into a
// staging folder, and put the results folder in place as a whole.
#include "cli/command.h"
#include "cli/study_options.h"
#include "platform/host_error.h"
#include "platform/parallel.h"
#include "plugins/plugin_set.h"
#include "platform/progress.h"
#include "platform/status_line.h"
#include "platform/results_folder.h"
#include "sampling/memory_need.h"
#include "study/study_file.h"
#include "report/study_console.h"
#include "run/study_run.h"

namespace dur::host {

namespace {

int study_command(const StudyOptions& options)
{
    // Everything about the study is decided here, before anything exists on
    // disk.
    const Study study = read_study(options.study);
    const unsigned threads = usable_thread_count(options.threads);
    check_memory(study, available_bytes());
    PluginSet plugins(options.plugins);
    const BoundStudy bound = bind_study(plugins, study);
    ResultsFolder results(results_target(options.study, options.output), {options.study});

    StatusLine status_line;
    Progress progress(status_line.when(!options.quiet && stderr_is_terminal()));
    const StudyRun run = run_study(study, bound,
                                   {.staging = results.staging(), .target = results.target(), .threads = threads,
                                    .keep_samples = options.keep_samples, .study_file = options.study},
                                   progress);
    results.commit();
    progress.finish();
    if (!options.quiet)
        print_console_summary(run.report, run.times, run.plots);
    return exit_ok;
}

class StudyCommand final : public Command {
public:
    void declare(CLI::App& app) override { declare_study_options(app, options_); }
    int run(const std::filesystem::path& plugins) override
    {
        options_.plugins = plugins;
        return study_command(options_);
    }

private:
    StudyOptions options_;
};

}  // namespace

extern const CommandRow study_row = {"study", "a probabilistic study: Pf(t), beta(t), sensitivity, plots",
                                     make_command<StudyCommand>};

}  // namespace dur::host
