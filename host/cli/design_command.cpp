// durhost design: the value of one input (or of a parameter of a random
// input) at which the study's reliability index meets a target at the end
// of the service life, and the study's results at that value.
#include <unistd.h>

#include <cstdio>

#include "cli/commands.h"
#include "run/design_run.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/parallel.h"
#include "platform/progress.h"
#include "platform/results_folder.h"
#include "plugins/plugin_set.h"
#include "report/console_text.h"
#include "report/study_console.h"

namespace dur::host {

int design_command(const DesignOptions& options)
{
    const DesignPlan plan = plan_design(read_study(options.study.study), {.solve = options.solve,
                                                                           .beta = options.beta,
                                                                           .at = options.at,
                                                                           .method = options.method,
                                                                           .range = options.range});
    const unsigned threads = usable_thread_count(options.study.threads);
    PluginSet plugins(options.study.plugins);
    const BoundStudy bound = bind_study(plugins, plan.study);
    ResultsFolder results(results_target(options.study.study, options.study.output), {options.study.study});
    Progress progress(!options.study.quiet && isatty(STDERR_FILENO) != 0);
    const DesignRun design = run_design(plan, bound,
                                        {.staging = results.staging(),
                                         .target = results.target(),
                                         .threads = threads,
                                         .keep_samples = options.study.keep_samples,
                                         .study_file = options.study.study},
                                        progress);
    results.commit();
    progress.finish();

    if (options.study.quiet)
        return exit_ok;
    const DesignSummary& solution = design.design;
    const std::string when = plan.limit_state ? std::string() : " at t = " + quoted_number(plan.at) + " years";
    std::printf("design: %s = %s meets the target beta %s%s (%s): beta = %s there\n", solution.solve.c_str(),
                quoted_number(solution.value).c_str(), quoted_number(options.beta).c_str(), when.c_str(),
                solution.method.c_str(), format_beta(solution.beta).c_str());
    if (plan.method == DesignMethod::sampling && solution.interval) {
        const auto [low, high] = *solution.interval;
        std::printf("  within the 95 %% band of Pf, %s lies between %s and %s\n", solution.solve.c_str(),
                    quoted_number(low).c_str(), quoted_number(high).c_str());
    } else if (plan.method == DesignMethod::sampling) {
        std::printf("  an end of the 95 %% band of Pf does not meet the target within reach: no interval\n");
    }
    if (plan.precision_dropped)
        std::printf("  target_cov is not used in a design: every trial evaluates all %zu samples\n",
                    plan.study.samples);
    std::printf("  %zu trial values, %llu calls; the study at that value:\n", solution.trials,
                static_cast<unsigned long long>(solution.calls));
    print_console_summary(design.run.report, design.run.times, design.run.plots);
    return exit_ok;
}

}  // namespace dur::host
