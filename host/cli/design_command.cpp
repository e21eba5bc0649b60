// durhost design: the value of one input (or of a parameter of a random
// input) at which the study's reliability index meets a target at the end
// of the service life, and the study's results at that value.
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "cli/commands.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/parallel.h"
#include "plugins/plugin_set.h"
#include "platform/progress.h"
#include "platform/results_folder.h"
#include "analysis/design_method.h"
#include "analysis/design_search.h"
#include "study/design_variable.h"
#include "analysis/evaluation.h"
#include "sampling/memory_need.h"
#include "analysis/reliability_analysis.h"
#include "sampling/sampler.h"
#include "analysis/statistics.h"
#include "probability/normal.h"
#include "report/study_console.h"
#include "cli/study_run.h"
#include "platform/working_directory.h"

namespace dur::host {
namespace {

// FORM's index carries the noise of its convergence test; a sampled index
// with common random numbers none.
constexpr double form_monotone_tolerance = 1e-4;

DesignMethod method_of(const DesignOptions& options, const Study& study)
{
    if (options.method.empty())
        return study.analyses.sampling ? DesignMethod::sampling : DesignMethod::form;
    if (const auto method = find_design_method(options.method))
        return *method;
    std::string names;
    for (const std::string& name : design_method_names())
        names += (names.empty() ? "" : " or ") + name;
    throw InputError("--method must be " + names + " (got \"" + options.method + "\")");
}

// The study's beta at one value: from every sample, drawn anew from the
// same random numbers, so that only the solved value differs.
DesignFunction sampled_beta(const Study& study, const DesignVariable& variable, dur_export_fn f, double at,
                            unsigned threads, std::uint64_t& calls)
{
    return [&study, &variable, f, at, threads, &calls](double value) -> std::optional<DesignTrial> {
        const std::optional<Study> changed = study_with(study, variable, value);
        if (!changed)
            return std::nullopt;
        const SampleSet samples = draw_samples(*changed, threads);
        Progress silent(false);
        const Evaluation ev = evaluate(*changed, samples, f, {at}, threads, silent);
        calls += ev.calls;
        const CurvePoint point = probability_curve({at}, ev).front();
        if (point.valid == 0)
            return std::nullopt;  // the model gives no result there
        const BetaBand band = beta_band(point);
        return DesignTrial{point.beta, band.low, band.high};
    };
}

// FORM's beta at one value, each search started from the last design point.
DesignFunction form_beta(const Study& study, const DesignVariable& variable, dur_export_fn f, double at,
                         std::uint64_t& calls, std::vector<double>& start)
{
    return [&study, &variable, f, at, &calls, &start](double value) -> std::optional<DesignTrial> {
        const std::optional<Study> changed = study_with(study, variable, value);
        if (!changed)
            return std::nullopt;
        const FormResult r = form_at(*changed, f, at, start);
        calls += r.calls;
        if (!r.converged)
            throw InputError("FORM did not converge at " + variable.name + " = " + quoted_number(value) +
                             "; try --method sampling, or a --range nearer the answer");
        start = r.u;
        return DesignTrial{r.beta, r.beta, r.beta};
    };
}

// The search's calls logged into the results folder too; their log is set
// apart from the final run's.
void set_search_logs_aside(const std::filesystem::path& dir, const ExportInfo& info)
{
    if (*info.log == '\0')
        return;
    std::error_code ec;
    if (std::filesystem::exists(dir / info.log, ec))
        std::filesystem::rename(dir / info.log, dir / (std::string("design-search-") + info.log));
}

}  // namespace

int design_command(const DesignOptions& options)
{
    Study study = read_study(options.study.study);
    const ExportInfo& info = *study.export_info;
    if (!study.evidence.empty())
        throw InputError(study.file + ": a design solves on the model alone, and this study carries evidence of an "
                                      "existing structure; design with a copy without it");
    if (!std::isfinite(options.beta))
        throw InputError("--beta must be a finite number");
    const DesignVariable variable = find_design_variable(study, options.solve);
    const bool limit_state = info.kind == ResultKind::limit_state;
    if (limit_state && options.at)
        throw InputError("--at: a limit_state model has no time; leave --at out");
    const double at = limit_state ? 0.0 : options.at ? *options.at : study.time.end;
    if (!(at >= 0.0 && std::isfinite(at)))
        throw InputError("--at must be a time in years, at least 0");
    const DesignMethod method = method_of(options, study);
    if (options.range && !(options.range->first < options.range->second))
        throw InputError("--range LO HI needs LO < HI");
    const unsigned threads = usable_thread_count(options.study.threads);
    if (study.analyses.sampling || method == DesignMethod::sampling)
        check_memory(study, available_bytes());
    // A target that the samples cannot resolve: too few failures expected
    // there for Pf, and so beta, to be told from zero.
    if (method == DesignMethod::sampling) {
        constexpr double min_expected_failures = 10.0;
        const double target_pf = failure_probability(options.beta);
        const double expected = target_pf * static_cast<double>(study.samples);
        if (expected < min_expected_failures)
            throw InputError("--beta " + quoted_number(options.beta) + ": its Pf of " + quoted_number(target_pf) +
                             " is about " + quoted_number(expected) + " failures in " + std::to_string(study.samples) +
                             " samples, too few to resolve; give at least " +
                             quoted_number(std::ceil(min_expected_failures / target_pf)) +
                             " samples, or use --method form");
    }
    // The results are given against the design's target.
    study.target_beta = options.beta;
    // Common random numbers need one sample set for every trial: sampling
    // does not stop early in a design, so that the study at the solved
    // value rests on the samples the search used.
    const bool precision_dropped = method == DesignMethod::sampling && study.target_cov > 0.0;
    if (precision_dropped)
        study.target_cov = 0.0;

    PluginSet plugins(options.study.plugins);
    const BoundStudy bound = bind_study(plugins, study);
    ResultsFolder results(results_target(options.study.study, options.study.output), {options.study.study});
    Progress progress(!options.study.quiet && isatty(STDERR_FILENO) != 0);

    std::uint64_t calls = 0;
    std::vector<double> form_start(study.random.size(), 0.0);
    DesignSolution solution{};
    {
        WorkingDirectory cwd(results.staging());
        progress.phase("solving for " + variable.name, 0);
        const DesignFunction beta_at = method == DesignMethod::sampling
                                           ? sampled_beta(study, variable, bound.f, at, threads, calls)
                                           : form_beta(study, variable, bound.f, at, calls, form_start);
        solution = solve_design(beta_at, {.name = variable.name,
                                          .target = options.beta,
                                          .start = variable.current,
                                          .range = options.range,
                                          .monotone_tolerance =
                                              method == DesignMethod::form ? form_monotone_tolerance : 0.0,
                                          .band = method == DesignMethod::sampling});
    }
    set_search_logs_aside(results.staging(), info);

    const Study solved = *study_with(study, variable, solution.value);
    const char* method_name = design_method_name(method);
    const DesignSummary design{.solve = variable.name,
                               .value = solution.value,
                               .interval = solution.interval,
                               .beta = solution.at_value.beta,
                               .target_beta = options.beta,
                               .at_years = limit_state ? std::nullopt : std::optional<double>(at),
                               .method = method_name,
                               .trials = solution.trials,
                               .calls = calls};
    const StudyRun run = run_study(solved, bound,
                                   {.staging = results.staging(), .target = results.target(), .threads = threads,
                                    .keep_samples = options.study.keep_samples, .study_file = options.study.study,
                                    .design = &design},
                                   progress);
    results.commit();
    progress.finish();

    if (options.study.quiet)
        return exit_ok;
    const std::string when = limit_state ? std::string() : " at t = " + quoted_number(at) + " years";
    std::printf("design: %s = %s meets the target beta %s%s (%s): beta = %s there\n", variable.name.c_str(),
                quoted_number(solution.value).c_str(), quoted_number(options.beta).c_str(), when.c_str(), method_name,
                format_beta(solution.at_value.beta).c_str());
    if (method == DesignMethod::sampling && solution.interval) {
        const auto [low, high] = *solution.interval;
        std::printf("  within the 95 %% band of Pf, %s lies between %s and %s\n", variable.name.c_str(),
                    quoted_number(low).c_str(), quoted_number(high).c_str());
    } else if (method == DesignMethod::sampling) {
        std::printf("  an end of the 95 %% band of Pf does not meet the target within reach: no interval\n");
    }
    if (precision_dropped)
        std::printf("  target_cov is not used in a design: every trial evaluates all %zu samples\n", study.samples);
    std::printf("  %zu trial values, %llu calls; the study at that value:\n", solution.trials,
                static_cast<unsigned long long>(calls));
    print_console_summary(run.report, run.times, run.plots);
    return exit_ok;
}

}  // namespace dur::host
