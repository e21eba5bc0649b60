// The design search and the study at its answer, shared by the design
// command and the Python module.
#include "run/design_run.h"

#include <cmath>
#include <memory>

#include "analysis/design_search.h"
#include "analysis/evaluation.h"
#include "analysis/reliability_analysis.h"
#include "analysis/statistics.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/working_directory.h"
#include "probability/normal.h"
#include "sampling/memory_need.h"
#include "sampling/sampler.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// FORM's index carries the noise of its convergence test; a sampled index
// with common random numbers none.
constexpr double form_monotone_tolerance = 1e-4;

DesignMethod method_of(const DesignRequest& request, const Study& study)
{
    if (request.method.empty())
        return study.analyses.sampling ? DesignMethod::sampling : DesignMethod::form;
    if (const auto method = find_design_method(request.method))
        return *method;
    throw InputError("--method must be " + join_names(design_method_names(), " or ") + " (got \"" + request.method +
                     "\")");
}

// The study's beta at one value: from every sample, drawn anew from the
// same random numbers, so that only the solved value differs.
DesignFunction sampled_beta(const Study& study, const DesignVariable& variable, const ModelFn& f, double at,
                            unsigned threads, std::uint64_t& calls, const Progress& search)
{
    return [&study, &variable, f, at, threads, &calls, &search](double value) -> std::optional<DesignTrial> {
        const std::optional<Study> changed = study_with(study, variable, value);
        if (!changed)
            return std::nullopt;
        // Each trial tells nobody, and stops when the search is cancelled.
        Progress trial(nullptr, &search);
        const SampleSet samples = draw_samples(*changed, threads, trial);
        const Evaluation ev = evaluate(*changed, samples, f, {at}, threads, trial);
        calls += ev.calls;
        const CurvePoint point = probability_curve({at}, ev).front();
        if (point.valid == 0)
            return std::nullopt;  // the model gives no result there
        const BetaBand band = beta_band(point);
        return DesignTrial{point.beta, band.low, band.high};
    };
}

// FORM's beta at one value, each search started from the last design point.
DesignFunction form_beta(const Study& study, const DesignVariable& variable, const ModelFn& f, double at,
                         std::uint64_t& calls, std::vector<double>& start, const Progress& search)
{
    return [&study, &variable, f, at, &calls, &start, &search](double value) -> std::optional<DesignTrial> {
        search.checkpoint();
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

DesignPlan plan_design(Study study, const DesignRequest& request)
{
    const ExportInfo& info = *study.export_info;
    if (!study.evidence.empty())
        throw InputError(study.file + ": a design solves on the model alone, and this study carries evidence of an "
                                      "existing structure; design with a copy without it");
    if (!std::isfinite(request.beta))
        throw InputError("--beta must be a finite number");
    DesignVariable variable = find_design_variable(study, request.solve);
    const bool limit_state = info.kind == ResultKind::limit_state;
    if (limit_state && request.at)
        throw InputError("--at: a limit_state model has no time; leave --at out");
    const double at = limit_state ? 0.0 : request.at ? *request.at : study.time.end;
    if (!(at >= 0.0 && std::isfinite(at)))
        throw InputError("--at must be a time in years, at least 0");
    const DesignMethod method = method_of(request, study);
    if (request.range && !(request.range->first < request.range->second))
        throw InputError("--range LO HI needs LO < HI");
    if (method == DesignMethod::sampling)
        check_sample_set_fits(study, available_bytes());
    else
        check_memory(study, available_bytes());
    // A target that the samples cannot resolve: too few failures expected
    // there for Pf, and so beta, to be told from zero.
    if (method == DesignMethod::sampling) {
        constexpr double min_expected_failures = 10.0;
        const double target_pf = failure_probability(request.beta);
        const double expected = target_pf * static_cast<double>(study.samples);
        if (expected < min_expected_failures)
            throw InputError("--beta " + quoted_number(request.beta) + ": its Pf of " + quoted_number(target_pf) +
                             " is about " + quoted_number(expected) + " failures in " + std::to_string(study.samples) +
                             " samples, too few to resolve; give at least " +
                             quoted_number(std::ceil(min_expected_failures / target_pf)) +
                             " samples, or use --method form");
    }
    // The results are given against the design's target.
    study.target_beta = request.beta;
    // Common random numbers need one sample set for every trial: sampling
    // does not stop early in a design, so that the study at the solved
    // value rests on the samples the search used.
    const bool precision_dropped = method == DesignMethod::sampling && study.target_cov > 0.0;
    if (precision_dropped)
        study.target_cov = 0.0;
    return DesignPlan{.study = std::move(study),
                      .variable = std::move(variable),
                      .method = method,
                      .at = at,
                      .limit_state = limit_state,
                      .precision_dropped = precision_dropped,
                      .range = request.range};
}

DesignRun run_design(const DesignPlan& plan, const BoundStudy& bound, const StudyRunOptions& options,
                     Progress& progress)
{
    const Study& study = plan.study;
    std::uint64_t calls = 0;
    std::vector<double> form_start(study.random.size(), 0.0);
    DesignSolution solution{};
    {
        WorkingDirectory cwd(options.staging);
        progress.phase("solving for " + plan.variable.name, 0);
        const DesignFunction beta_at =
            plan.method == DesignMethod::sampling
                ? sampled_beta(study, plan.variable, bound.f, plan.at, options.threads, calls, progress)
                : form_beta(study, plan.variable, bound.f, plan.at, calls, form_start, progress);
        solution = solve_design(beta_at, {.name = plan.variable.name,
                                          .target = study.target_beta,
                                          .start = plan.variable.current,
                                          .range = plan.range,
                                          .monotone_tolerance =
                                              plan.method == DesignMethod::form ? form_monotone_tolerance : 0.0,
                                          .band = plan.method == DesignMethod::sampling});
    }
    set_search_logs_aside(options.staging, *study.export_info);

    DesignRun result;
    result.solved = std::make_unique<const Study>(*study_with(study, plan.variable, solution.value));
    result.design = DesignSummary{.solve = plan.variable.name,
                                  .value = solution.value,
                                  .interval = solution.interval,
                                  .beta = solution.at_value.beta,
                                  .target_beta = study.target_beta,
                                  .at_years = plan.limit_state ? std::nullopt : std::optional<double>(plan.at),
                                  .method = design_method_name(plan.method),
                                  .trials = solution.trials,
                                  .calls = calls};
    StudyRunOptions at_value = options;
    at_value.design = &result.design;
    result.run = run_study(*result.solved, bound, at_value, progress);
    return result;
}

}  // namespace dur::host
