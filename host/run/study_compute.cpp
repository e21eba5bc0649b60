// Computing a study's results in memory: sampling, the evidence, the
// evaluation and every analysis the study asks for, with the plug-ins
// logging into a folder of the caller's.
#include <chrono>
#include <optional>

#include "platform/host_error.h"
#include "platform/number_text.h"
#include "analysis/evaluation.h"
#include "analysis/member_simulation.h"
#include "analysis/sobol_analysis.h"
#include "analysis/subset_analysis.h"
#include "analysis/reliability_analysis.h"
#include "analysis/statistics.h"
#include "analysis/updating.h"
#include "platform/working_directory.h"
#include "run/phase_timer.h"
#include "run/study_run.h"
#include "sampling/sampler.h"

namespace dur::host {

StudyResults compute_study(const Study& study, const BoundStudy& bound, const ComputeOptions& options,
                           Progress& progress)
{
    const auto started = std::chrono::steady_clock::now();
    PhaseTimer phase;
    const dur_export_fn f = bound.f;
    const unsigned threads = options.threads;
    const std::filesystem::path& dir = options.logs;
    StudyResults run;
    run.times = study.time.times();
    const std::vector<double>& times = run.times;
    StudyReport& report = run.report;
    report.study = &study;
    report.folder = options.shown;
    report.threads = threads;
    const bool limit_state = study.export_info->kind == ResultKind::limit_state;
    // A limit state sampled to a precision: Monte Carlo one call at a time,
    // no sample set.
    const bool to_precision = samples_one_at_a_time(study);
    report.sampled = study.analyses.sampling && !to_precision;
    SampleSet& samples = run.samples;
    Evaluation ev;
    EvidenceWeights weights;
    std::optional<PosteriorSample> posterior;
    PosteriorFailures posterior_counts;
    const bool weighed = report.sampled && !study.evidence.empty();
    // A member that cannot be drawn is known before anything runs.
    const std::unique_ptr<FieldSampler> member_fields = study.member ? member_field_sampler(study) : nullptr;
    {
        // The plug-ins log into the results.
        WorkingDirectory cwd(dir);
        if (to_precision) {
            progress.phase("sampling to the target precision", 0);
            report.probability = sample_to_precision(study, f);
            report.nan_results = report.probability->nan_results;
            if (report.probability->nan_results == report.probability->calls)
                throw InputError(study.file + ": every call returned NaN, so Pf is undefined; see what the plug-in "
                                              "logs with durhost eval");
        }
        if (report.sampled) {
            samples = draw_samples(study, threads, progress);
            phase("sampling");
            // Plain Monte Carlo may stop early; a Latin hypercube is one
            // design of all its samples. With evidence every sample is
            // weighed: the prior's precision says nothing of the updated
            // result's.
            if (study.target_cov > 0.0 && study.method->stops_early && !limit_state && !weighed)
                report.precision = cut_to_precision(study, samples, f, times.back(), threads, progress);
            if (weighed) {
                const EvidenceLikelihood likelihood(study, f, bound.depth);
                weights = evidence_weights(study, samples, likelihood, threads, progress);
                phase("evidence");
                if (samples_posterior(study, weights)) {
                    posterior = sample_posterior(study, likelihood, posterior_particles(study), threads, progress);
                    if (posterior->finished)
                        posterior_counts = posterior_failures(study, f, *posterior, times, threads);
                    phase("posterior");
                }
            }
            ev = evaluate(study, samples, f, times, threads, progress, weighed ? &weights.weights : nullptr);
            if (every_result_nan(ev)) {
                const std::string culprits = inputs_making_nan(study, samples, f, times);
                throw InputError(study.file + ": every call returned NaN, so Pf is undefined; " +
                                 (culprits.empty()
                                      ? "no single input explains it: see what the plug-in logs with durhost eval"
                                      : "the calls give a number once these inputs are changed: " + culprits));
            }
            phase("evaluation");
        }
        if (study.analyses.reliability()) {
            report.reliability = reliability_analysis(study, f, times, progress);
            phase("reliability");
        }
        if (study.analyses.subset) {
            report.subset = subset_analysis(study, f, times, threads, progress);
            phase("subset");
        }
        if (member_fields) {
            const MemberSimulation sim = simulate_member(study, *member_fields, f, times, threads, progress);
            report.member = member_results(study, member_fields->plan(), sim, times);
            if (!options.keep_map)
                report.member->map.clear();
            phase("member");
        }
    }

    if (report.sampled) {
        progress.phase("statistics", 0);
        report.used_samples = samples.count;
        report.curve = probability_curve(times, ev);
        report.result = summarise(ev.results.sorted);
        report.first_below_target = first_time_below(report.curve, study.target_beta);
        report.histogram = histogram_of(ev.results.sorted);
        report.cover = cover_mark(study);
        report.sampled_inputs = ev.sampled_inputs;
        if (posterior)
            report.updated = posterior_results(study, weights, *posterior, times, posterior_counts, ev);
        else if (weighed)
            report.updated = updated_results(study, weights, times, ev);
        phase("statistics");
        report.calls = ev.calls + (report.precision ? report.precision->calls : 0) + weights.calls +
                       (report.updated ? report.updated->posterior_calls : 0);
        if (study.export_info->kind == ResultKind::depth) {
            // On the margin, so that the cover shows its influence, where
            // the design is decided.
            const double at = report.first_below_target.value_or(times.back());
            WorkingDirectory cwd(dir);
            report.sensitivity = sensitivity(
                samples, depth_margins(study, samples, f, ev, at, times.back(), threads, report.calls), threads);
            report.sensitivity_basis = "the margin cover - depth at t = " + format_number(at) + " years";
        } else {
            report.sensitivity = sensitivity(samples, ev.results.ranks);
            report.sensitivity_basis = limit_state ? "the limit state g" : "the initiation time";
        }
        phase("sensitivity");
        for (std::uint64_t n : ev.nan_results)
            report.nan_results = std::max(report.nan_results, n);
        if (limit_state) {
            const CurvePoint& c = report.curve.front();
            report.probability =
                ProbabilityEstimate{c.pf, c.beta, c.cov, c.pf_low, c.pf_high, ev.calls, false};
        }
    }
    if (study.analyses.sobol) {
        // At the time asked for, else where beta crosses the target (the
        // sampled crossing, or FORM's), else at the end of the grid.
        double at = times.back();
        if (limit_state)
            at = 0.0;
        else if (study.sobol.at)
            at = *study.sobol.at;
        else if (report.first_below_target)
            at = *report.first_below_target;
        else if (const ReliabilityAtTime* shown = shown_design_point(report);
                 shown != nullptr && shown->form.beta < study.target_beta)
            at = shown->t;
        WorkingDirectory cwd(dir);
        report.sobol = sobol_analysis(study, f, at, threads, progress);
        phase("sobol");
    }
    if (to_precision)
        report.calls += report.probability->calls;
    for (const ReliabilityAtTime& r : report.reliability)
        report.calls += r.form.calls + (r.has_sorm ? r.sorm.calls : 0) + (r.has_importance ? r.importance.calls : 0);
    if (report.member)
        report.calls += report.member->calls;
    if (report.sobol)
        report.calls += report.sobol->calls;
    for (const SubsetAtTime& s : report.subset)
        report.calls += s.result.calls;
    // An own model keeps no log that durhost knows of. Measured depths of
    // an initiation-time study are the depth export's, which may keep
    // another log.
    std::vector<const char*> logs = {study.export_info->log};
    if (weighed && study.depth_export != nullptr && std::string_view(study.depth_export->log) != logs.front())
        logs.push_back(study.depth_export->log);
    for (const char* log : logs) {
        if (*log == '\0')
            continue;
        const std::uint64_t lines = count_lines(dir / log);
        report.reporting_calls += lines;
        if (lines > 0)
            report.logs.push_back((options.shown / log).string());
    }
    run.results = std::move(ev.results);
    report.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return run;
}


}  // namespace dur::host
