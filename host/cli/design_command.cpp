// durhost design: the value of one input (or of a parameter of a random
// input) at which the study's reliability index meets a target at the end
// of the service life, and the study's results at that value.
#include <cstdio>

#include "cli/command.h"
#include "cli/study_options.h"
#include "analysis/design_method.h"
#include "run/design_run.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/parallel.h"
#include "platform/progress.h"
#include "platform/status_line.h"
#include "platform/results_folder.h"
#include "plugins/plugin_set.h"
#include "report/console_text.h"
#include "report/study_console.h"

namespace dur::host {

namespace {

// at, range and method may be left out; they are then handed on empty for plan_design to settle.
// beta has no useful default, so the parser requires it.
struct DesignOptions {
    StudyOptions study;
    std::string solve;  // an input's symbol, or SYMBOL.PARAMETER of a random one
    double beta = 0.0;  // the target
    std::optional<double> at;
    std::string method;  // "sampling", "form"; empty: the study's
    std::optional<std::pair<double, double>> range;
};

// Plans the design, binds the plan's study, searches for the value and writes the study's results
// at it. The steps from binding onwards work on plan.study and not on the study as read from the
// file.
int design_command(const DesignOptions& options)
{
    // Planning comes before the plug-ins are loaded and the results folder is made, so a request
    // that it refuses leaves nothing behind.
    const DesignPlan plan = plan_design(read_study(options.study.study), {.solve = options.solve,
                                                                           .beta = options.beta,
                                                                           .at = options.at,
                                                                           .method = options.method,
                                                                           .range = options.range});
    const unsigned threads = usable_thread_count(options.study.threads);
    PluginSet plugins(options.study.plugins);
    // The plan and the plug-in set are both declared earlier, so they outlive the bound study.
    const BoundStudy bound = bind_study(plugins, plan.study);
    ResultsFolder results(results_target(options.study.study, options.study.output), {options.study.study});
    StatusLine status_line;
    Progress progress(status_line.when(!options.study.quiet && stderr_is_terminal()));
    // The one call does both the search and the final study, which is why the result carries a
    // design summary and a run.
    const DesignRun design = run_design(plan, bound,
                                        {.staging = results.staging(),
                                         .target = results.target(),
                                         .threads = threads,
                                         .keep_samples = options.study.keep_samples,
                                         .study_file = options.study.study},
                                        progress);
    results.commit();
    progress.finish();

    // Returns only after the commit: --quiet silences the summary, but the results are written all
    // the same.
    if (options.study.quiet)
        return exit_ok;
    const DesignSummary& solution = design.design;
    // A plan with a limit state gets no time in the sentence; otherwise it reads, for example, "
    // at t = 50 years".
    const std::string when = plan.limit_state ? std::string() : " at t = " + quoted_number(plan.at) + " years";
    // Two betas are printed: the target as the user gave it, and the one reached at the solution.
    // The search is numerical, so they need not agree to the last digit.
    std::printf("design: %s = %s meets the target beta %s%s (%s): beta = %s there\n", solution.solve.c_str(),
                quoted_number(solution.value).c_str(), quoted_number(options.beta).c_str(), when.c_str(),
                solution.method.c_str(), format_beta(solution.beta).c_str());
    // The band of Pf comes from sampling, so only that method prints a line about it: the interval
    // if both ends were found, or else the reason there is none. With form neither line appears.
    if (plan.method == DesignMethod::sampling && solution.interval) {
        const auto [low, high] = *solution.interval;
        std::printf("  within the 95 %% band of Pf, %s lies between %s and %s\n", solution.solve.c_str(),
                    quoted_number(low).c_str(), quoted_number(high).c_str());
    } else if (plan.method == DesignMethod::sampling) {
        std::printf("  an end of the 95 %% band of Pf does not meet the target within reach: no interval\n");
    }
    // Tells the user that a precision setting of the study had no effect here, and how many
    // samples each trial used instead.
    if (plan.precision_dropped)
        std::printf("  target_cov is not used in a design: every trial evaluates all %zu samples\n",
                    plan.study.samples);
    // The cast matches the argument to %llu whatever integer type calls has on the platform.
    std::printf("  %zu trial values, %llu calls; the study at that value:\n", solution.trials,
                static_cast<unsigned long long>(solution.calls));
    print_console_summary(design.run.report, design.run.times, design.run.plots);
    return exit_ok;
}

class DesignCommand final : public Command {
public:
    void declare(CLI::App& app) override
    {
        // Binds the arguments shared with the study command to the nested options_.study, which
        // design_command reads for its paths, threads and flags.
        declare_study_options(app, options_.study);
        app.add_option("--solve", options_.solve,
                       "the input to solve for: SYMBOL, or SYMBOL.PARAMETER of a random one")
            ->required();
        app.add_option("--beta", options_.beta, "the target reliability index")->required();
        app.add_option("--at", options_.at, "the service life in years (default: the end of the time grid)");
        // The parser itself refuses a name outside the list. When the option is not given, the
        // string stays empty and the study's own method applies.
        app.add_option("--method", options_.method, "sampling (common random numbers) or form")
            ->check(CLI::IsMember(design_method_names()));
        // expected(2) makes the parser insist on two values, so range[0] and range[1] exist when
        // the callback runs: "--range 30 80" gives the pair 30, 80. The callback captures this, so
        // the command must not be destroyed before parsing is over.
        app.add_option_function<std::vector<double>>(
               "--range", [this](const std::vector<double>& range) { options_.range = std::pair(range[0], range[1]); },
               "search between LO and HI")
            ->expected(2);
    }
    int run(const std::filesystem::path& plugins) override
    {
        options_.study.plugins = plugins;
        return design_command(options_);
    }

private:
    DesignOptions options_;
};

}  // namespace

// extern gives the const row external linkage, so that the command table can refer to it.
extern const CommandRow design_row = {"design", "the value of an input that meets a target beta, and the study at it",
                                      make_command<DesignCommand>};

}  // namespace dur::host
