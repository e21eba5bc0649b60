#include "analysis/updating.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/evaluation.h"
#include "platform/parallel.h"
#include "plugins/failure_rule.h"
#include "probability/normal.h"
#include "sampling/sample_reader.h"

namespace dur::host {
namespace {

constexpr double minus_infinity = -std::numeric_limits<double>::infinity();
constexpr std::size_t progress_every = 1024;

std::vector<double> distinct_ages(const Study& study, bool depths)
{
    std::vector<double> ages;
    for (const Evidence& e : study.evidence)
        if (e.kind->measures_depth == depths)
            ages.push_back(e.age);
    std::sort(ages.begin(), ages.end());
    ages.erase(std::unique(ages.begin(), ages.end()), ages.end());
    return ages;
}

std::size_t index_of(const std::vector<double>& ages, double age)
{
    return static_cast<std::size_t>(std::lower_bound(ages.begin(), ages.end(), age) - ages.begin());
}

}  // namespace

EvidenceWeights evidence_weights(const Study& study, const SampleSet& samples, dur_export_fn f, dur_export_fn depth,
                                 unsigned threads, Progress& progress)
{
    const std::size_t n = samples.count;
    const ExportInfo& info = *study.export_info;
    const bool depth_model = info.kind == ResultKind::depth;
    // Each age is evaluated once per sample, however many items share it.
    const std::vector<double> depth_ages = distinct_ages(study, true);
    const std::vector<double> state_ages = distinct_ages(study, false);
    const std::uint64_t calls_per_sample =
        depth_ages.size() + (state_ages.empty() ? 0 : depth_model ? state_ages.size() : 1);
    progress.phase("weighing the evidence", n);

    // Where each item finds its age among the distinct ones: looked up once
    // here, not for every sample.
    std::vector<std::size_t> age_slot(study.evidence.size());
    for (std::size_t j = 0; j < study.evidence.size(); ++j) {
        const Evidence& e = study.evidence[j];
        age_slot[j] = index_of(e.kind->measures_depth ? depth_ages : state_ages, e.age);
    }

    std::vector<double> log_likelihood(n, 0.0);
    threads = std::max(1u, threads);
    parallel_blocks(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        SampleReader reader(study, samples, end);
        std::vector<double> sample(study.fixed.size()), v(study.fixed.size());
        std::vector<double> depths(depth_ages.size());
        std::vector<char> initiated(state_ages.size());
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin + 1) % progress_every == 0)
                progress.advance(progress_every);
            reader.fill(i, sample);
            bool nan = false;
            // Each call gets a fresh vector: the carbonation plug-ins write
            // into theirs.
            auto depth_at = [&](dur_export_fn g, const ExportInfo& e, double age) {
                v = sample;
                v[static_cast<std::size_t>(e.time_position - 1)] = age;
                return g(0, v.data());
            };
            for (std::size_t k = 0; k < depth_ages.size(); ++k) {
                depths[k] = depth_at(depth, *study.depth_export, depth_ages[k]);
                nan = nan || std::isnan(depths[k]);
            }
            if (!state_ages.empty()) {
                if (depth_model) {
                    const double cover = sample[static_cast<std::size_t>(info.cover_position - 1)];
                    for (std::size_t k = 0; k < state_ages.size(); ++k) {
                        const double x = depth_at(f, info, state_ages[k]);
                        nan = nan || std::isnan(x);
                        initiated[k] = has_failed(info.kind, x, state_ages[k], cover);
                    }
                } else {
                    v = sample;
                    const double ti = f(0, v.data());
                    nan = nan || std::isnan(ti);
                    for (std::size_t k = 0; k < state_ages.size(); ++k)
                        initiated[k] = has_failed(info.kind, ti, state_ages[k], 0.0);
                }
            }
            if (nan) {
                log_likelihood[i] = minus_infinity;
                continue;
            }
            double sum = 0.0;
            for (std::size_t j = 0; j < study.evidence.size(); ++j) {
                const Evidence& e = study.evidence[j];
                const bool depth_measured = e.kind->measures_depth;
                const double depth_then = depth_measured ? depths[age_slot[j]] : 0.0;
                const bool initiated_then = !depth_measured && initiated[age_slot[j]] != 0;
                sum += e.kind->log_likelihood(e, depth_then, initiated_then);
            }
            log_likelihood[i] = sum;
        }
    });

    EvidenceWeights w;
    w.calls = static_cast<std::uint64_t>(n) * calls_per_sample;
    const double largest =
        n == 0 ? minus_infinity : *std::max_element(log_likelihood.begin(), log_likelihood.end());
    w.weights.assign(n, 0.0);
    if (largest == minus_infinity)
        return w;  // the evidence rules out every sample
    // In sample order, whatever the threads: the same bits for any split.
    double sum = 0.0, sum_squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double weight = std::exp(log_likelihood[i] - largest);
        w.weights[i] = weight;
        sum += weight;
        sum_squares += weight * weight;
    }
    w.effective_samples = sum * sum / sum_squares;
    return w;
}

namespace {

// Values are made again in runs of this many, for the sums below.
constexpr std::size_t run_length = 4096;

// The weighted sums of input j's values in the samples' order, (w_i x_i)
// and then (w_i (x_i - mean)^2).
void weighted_sums(const SampleSet& samples, std::size_t j, const std::vector<double>& weights, double& mean,
                   double& sd)
{
    std::vector<double> x(run_length);
    double total = 0.0;
    mean = 0.0;
    for (std::size_t run = 0; run < samples.count; run += run_length) {
        const std::size_t end = std::min(samples.count, run + run_length);
        samples.values(j, run, end, x.data());
        for (std::size_t i = run; i < end; ++i) {
            total += weights[i];
            mean += weights[i] * x[i - run];
        }
    }
    mean /= total;
    double variance = 0.0;
    for (std::size_t run = 0; run < samples.count; run += run_length) {
        const std::size_t end = std::min(samples.count, run + run_length);
        samples.values(j, run, end, x.data());
        for (std::size_t i = run; i < end; ++i) {
            const double d = x[i - run] - mean;
            variance += weights[i] * d * d;
        }
    }
    sd = std::sqrt(variance / total);
}

}  // namespace

InputMoments weighted_moments(const SampleSet& samples, const std::vector<double>& weights)
{
    InputMoments m;
    m.mean.resize(samples.inputs.size());
    m.sd.resize(samples.inputs.size());
    for (std::size_t j = 0; j < samples.inputs.size(); ++j)
        weighted_sums(samples, j, weights, m.mean[j], m.sd[j]);
    return m;
}

std::string withheld_because(const UpdatedResults& u)
{
    if (!(u.effective_samples > 0.0))
        return "the evidence rules out every sample: no value of the random inputs explains it under this model; "
               "check the evidence and the model against each other";
    char count[32];
    std::snprintf(count, sizeof count, "%.0f", u.effective_samples);
    return std::string("the evidence leaves ") + count + " effective samples, fewer than the " +
           min_effective_samples_text() + " an updated Pf needs; run the study with more samples";
}

UpdatedResults updated_results(const Study& study, const SampleSet& samples, const EvidenceWeights& w,
                               const std::vector<double>& times, const std::vector<double>& weighted_failures,
                               const std::vector<double>& weighted_valid)
{
    UpdatedResults u;
    u.effective_samples = w.effective_samples;
    for (const Evidence& e : study.evidence)
        u.last_inspection = std::max(u.last_inspection, e.age);
    u.collapsed = !(w.effective_samples >= min_effective_samples);
    if (u.collapsed)
        return u;
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double pf = weighted_valid[k] > 0.0 ? weighted_failures[k] / weighted_valid[k]
                                                  : std::numeric_limits<double>::quiet_NaN();
        u.curve.push_back({times[k], pf, reliability_index(pf)});
        const bool below = u.curve.back().beta < study.target_beta;
        if (below && !u.first_below_target)
            u.first_below_target = times[k];
        if (below && !u.end_of_service && times[k] >= u.last_inspection)
            u.end_of_service = times[k];
    }
    u.inputs = weighted_moments(samples, w.weights);
    u.prior_inputs = sample_moments(samples);
    return u;
}

}  // namespace dur::host
