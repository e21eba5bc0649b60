// A probabilistic study from a TOML file: read and check it, run it into a
// staging folder, and put the results folder in place as a whole.
#include <unistd.h>

#include "cli/commands.h"
#include "platform/host_error.h"
#include "platform/parallel.h"
#include "plugins/plugin_set.h"
#include "platform/progress.h"
#include "platform/results_folder.h"
#include "sampling/memory_need.h"
#include "study/study_file.h"
#include "report/study_console.h"
#include "run/study_run.h"

namespace dur::host {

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

    Progress progress(!options.quiet && isatty(STDERR_FILENO) != 0);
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

}  // namespace dur::host
