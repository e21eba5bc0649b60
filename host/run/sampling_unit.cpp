// Sampling: the sample set drawn (cut short where plain Monte Carlo
// reaches the target precision), weighed by the evidence and, where the
// weights collapse, the posterior sampled; every sample evaluated on the
// grid; then Pf and beta, their crossing of the target, the result's
// statistics and histogram, the updated results and the inputs'
// sensitivity.
#include <algorithm>
#include <optional>

#include "analysis/evaluation.h"
#include "analysis/statistics.h"
#include "analysis/updating.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "run/analysis_unit.h"
#include "run/phase_timer.h"
#include "sampling/memory_need.h"
#include "sampling/sampler.h"

namespace dur::host {
namespace {

class Sampling final : public Analysis {
public:
    std::uint64_t run(AnalysisContext& c) override
    {
        const Study& study = c.study;
        const ModelFn& f = c.bound.f;
        const std::vector<double>& times = c.times;
        const unsigned threads = c.threads;
        StudyReport& report = c.results.report;
        SampleSet& samples = c.results.samples;
        const bool limit_state = study.export_info->kind == ResultKind::limit_state;
        const bool weighed = !study.evidence.empty();
        PhaseTimer phase;
        Evaluation ev;
        EvidenceWeights weights;
        std::optional<PosteriorSample> posterior;
        PosteriorFailures posterior_counts;

        samples = draw_samples(study, threads, c.progress);
        phase("sampling");
        // Plain Monte Carlo may stop early; a Latin hypercube is one
        // design of all its samples. With evidence every sample is
        // weighed: the prior's precision says nothing of the updated
        // result's.
        if (study.target_cov > 0.0 && study.method->stops_early && !limit_state && !weighed)
            report.precision = cut_to_precision(study, samples, f, times.back(), threads, c.progress);
        if (weighed) {
            const EvidenceLikelihood likelihood(study, f, c.bound.depth, c.bound.stages.get());
            weights = evidence_weights(study, samples, likelihood, threads, c.progress);
            phase("evidence");
            if (samples_posterior(study, weights)) {
                posterior = sample_posterior(study, likelihood, posterior_particles(study), threads, c.progress);
                if (posterior->finished)
                    posterior_counts = posterior_failures(study, f, *posterior, times, threads);
                phase("posterior");
            }
        }
        ev = evaluate(study, samples, f, times, threads, c.progress, weighed ? &weights.weights : nullptr);
        if (every_result_nan(ev)) {
            const std::string culprits = inputs_making_nan(study, samples, f, times);
            throw InputError(study.file + ": every call returned NaN, so Pf is undefined; " +
                             (culprits.empty()
                                  ? "no single input explains it: see what the plug-in logs with durhost eval"
                                  : "the calls give a number once these inputs are changed: " + culprits));
        }
        phase("evaluation");

        c.progress.phase("statistics", 0);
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
        std::uint64_t calls = ev.calls + (report.precision ? report.precision->calls : 0) + weights.calls +
                              (report.updated ? report.updated->posterior_calls : 0);
        if (study.export_info->kind == ResultKind::depth) {
            // On the margin, so that the cover shows its influence, where
            // the design is decided.
            const double at = report.first_below_target.value_or(times.back());
            report.sensitivity = sensitivity(
                samples, depth_margins(study, samples, f, ev, at, times.back(), threads, calls), threads);
            report.sensitivity_basis = "the margin cover - depth at t = " + format_number(at) + " years";
        } else {
            report.sensitivity = sensitivity(samples, ev.results.ranks);
            report.sensitivity_basis = limit_state ? std::string("the limit state g")
                                                   : std::string("the ") + result_name(study);
        }
        phase("sensitivity");
        for (std::uint64_t n : ev.nan_results)
            report.nan_results = std::max(report.nan_results, n);
        if (limit_state) {
            const CurvePoint& point = report.curve.front();
            report.probability = ProbabilityEstimate{point.pf,      point.beta,     point.cov, point.pf_low,
                                                     point.pf_high, ev.calls,       false};
        }
        c.results.results = std::move(ev.results);
        return calls;
    }
};

}  // namespace

extern const AnalysisUnit sampling_unit = {"sampling", holds_sample_set,
                                           make_analysis<Sampling>};

}  // namespace dur::host
