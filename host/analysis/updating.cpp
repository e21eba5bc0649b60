/*
 * Weights the prior samples by the likelihood of the evidence, decides whether those weights are
 * enough or the posterior must be sampled, and brings either outcome into one UpdatedResults. The
 * weights come first, since samples_posterior decides on their effective sample count. Then
 * updated_results or posterior_results fills in the curve, the service-life times and the input
 * moments. Both stop early with `collapsed` set when too little is left to report, and
 * withheld_because words the reason.
 */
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


}  // namespace

EvidenceWeights evidence_weights(const Study& study, const SampleSet& samples, const EvidenceLikelihood& likelihood,
                                 unsigned threads, Progress& progress)
{
    const std::size_t n = samples.count;
    progress.phase("weighing the evidence", n);

    std::vector<double> log_likelihood(n, 0.0);
    threads = std::max(1u, threads);
    parallel_blocks(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        // Each block has a reader, a sample vector and a scratch of its own and writes only its
        // own range of log_likelihood, so these need no lock.
        SampleReader reader(study, samples, end);
        std::vector<double> sample(study.fixed.size());
        EvidenceLikelihood::Scratch scratch = likelihood.scratch();
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin + 1) % progress_every == 0)
                progress.advance(progress_every);
            reader.fill(i, sample);
            log_likelihood[i] = likelihood(sample, scratch);
        }
    });

    EvidenceWeights w;
    w.calls = static_cast<std::uint64_t>(n) * likelihood.calls();
    // max_element of an empty range gives its end, which must not be read; no samples therefore
    // count as none that explain the evidence.
    const double largest =
        n == 0 ? minus_infinity : *std::max_element(log_likelihood.begin(), log_likelihood.end());
    w.weights.assign(n, 0.0);
    // Returning here leaves the effective samples at 0 and log_evidence at -inf. Going on would
    // compute -inf minus -inf, and the weights would be NaN.
    if (largest == minus_infinity)
        return w;  // the evidence rules out every sample
    // In sample order, whatever the threads: the same bits for any split.
    double sum = 0.0, sum_squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Taking the difference of the logs first avoids underflow: logs of -2000 and -2001 give
        // weights 1 and about 0.37, whereas exp(-2000) by itself is 0. The offset `largest` is
        // added back in log_evidence.
        const double weight = std::exp(log_likelihood[i] - largest);
        w.weights[i] = weight;
        sum += weight;
        sum_squares += weight * weight;
    }
    // The likeliest sample weighs 1, so the divisor is not 0. Weights 1, 1 and 0.5 give 2.5^2 /
    // 2.25, about 2.8 effective samples.
    w.effective_samples = sum * sum / sum_squares;
    // The marginal likelihood of the evidence under the prior: the mean
    // likelihood of the samples.
    w.log_evidence = std::log(sum / static_cast<double>(n)) + largest + likelihood.left_out();
    return w;
}

// The order of the tests matters. Results of posterior sampling also carry the effective samples
// of the weighting, so their two cases must be ruled out before that number is taken as the
// reason.
std::string withheld_because(const UpdatedResults& u)
{
    if (u.distinct_particles > 0)
        return "posterior sampling found the evidence explained by " + std::to_string(u.distinct_particles) +
               " distinct particles of " + std::to_string(u.particles) +
               ", too few to represent the posterior (its moves cannot spread particles that stand at a few "
               "points); give more posterior_samples, so that more of them explain the evidence";
    if (u.particles > 0 && !u.stages.empty())
        return "posterior sampling did not reach the posterior in " + std::to_string(u.stages.size()) +
               " stages: the evidence is far from what the model's inputs can explain; check the evidence and "
               "the model against each other";
    // Written as a negation so that NaN takes this branch as well as 0.
    if (!(u.effective_samples > 0.0))
        return "the evidence rules out every sample: no value of the random inputs explains it under this model; "
               "check the evidence and the model against each other";
    char count[32];
    std::snprintf(count, sizeof count, "%.0f", u.effective_samples);
    return std::string("the evidence leaves ") + count + " effective samples, fewer than the " +
           min_effective_samples_text() + " an updated Pf needs; run the study with more samples";
}

namespace {

// The updated curve from the failures and results at each time, and the
// times it falls below the target.
void updated_curve(const Study& study, const std::vector<double>& times, const std::vector<double>& failures,
                   const std::vector<double>& valid, UpdatedResults& u)
{
    // `failures` and `valid` run parallel to `times`, which must ascend for the two recorded times
    // to be the earliest.
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double pf = valid[k] > 0.0 ? failures[k] / valid[k] : std::numeric_limits<double>::quiet_NaN();
        u.curve.push_back({times[k], pf, reliability_index(pf)});
        const bool below = u.curve.back().beta < study.target_beta;
        if (below && !u.first_below_target)
            u.first_below_target = times[k];
        // The two times can differ: with an inspection at 15 and beta below the target at 10 and
        // 20, first_below_target is 10 and end_of_service 20. A later recovery of beta clears
        // neither.
        if (below && !u.end_of_service && times[k] >= u.last_inspection)
            u.end_of_service = times[k];
    }
}

double last_inspection(const Study& study)
{
    // Starts from 0, which is also the answer for a study without evidence.
    double last = 0.0;
    for (const Evidence& e : study.evidence)
        last = std::max(last, e.age);
    return last;
}

}  // namespace

bool samples_posterior(const Study& study, const EvidenceWeights& w)
{
    if (study.random.empty())
        return false;  // nothing to sample: the weights are the whole answer
    switch (study.updating) {
    case UpdatingMethod::weighting:
        return false;
    case UpdatingMethod::posterior:
        return true;
    case UpdatingMethod::automatic:
        break;
    }
    // With 50000 samples at least 5000 must stay effective; 4000 lead to posterior sampling. The
    // negated comparison sends NaN there too.
    return !(w.effective_samples >= min_effective_share * static_cast<double>(w.weights.size()));
}

std::size_t posterior_particles(const Study& study)
{
    // The default follows the prior's sample count up to this cap: 250000 samples give 100000
    // particles. A posterior_samples above 0 is taken as it is.
    constexpr std::size_t default_particles = 100000;
    // The floor that posterior_samples has holds for the default too: a
    // prior of 200 samples would otherwise give 200 particles.
    return study.posterior_samples > 0 ? study.posterior_samples
                                       : std::max(min_posterior_particles, std::min(study.samples, default_particles));
}

UpdatedResults posterior_results(const Study& study, const EvidenceWeights& w, const PosteriorSample& posterior,
                                 const std::vector<double>& times, const PosteriorFailures& failures,
                                 const Evaluation& ev)
{
    UpdatedResults u;
    u.method = "posterior";
    u.effective_samples = w.effective_samples;
    u.log_evidence = posterior.log_evidence;
    u.particles = posterior.particles;
    u.stages = posterior.stages;
    u.posterior_calls = posterior.calls + failures.calls;
    u.last_inspection = last_inspection(study);
    // Set before the early return, together with the particles and stages, because
    // withheld_because chooses its message from them.
    u.collapsed = !posterior.finished;
    u.distinct_particles = posterior.degenerate_at;
    if (u.collapsed)
        return u;
    updated_curve(study, times, failures.failures, failures.valid, u);
    // The inputs' moments over the particles, in their order.
    const std::size_t n = posterior.particles, d = posterior.inputs;
    u.inputs.mean.assign(d, 0.0);
    u.inputs.sd.assign(d, 0.0);
    for (std::size_t j = 0; j < d; ++j) {
        // Values lie particle by particle: input j of particle i is at i * d + j. With 3 inputs,
        // input 1 of particle 2 is at index 7.
        double mean = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            mean += posterior.values[i * d + j];
        mean /= static_cast<double>(n);
        double squares = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double e = posterior.values[i * d + j] - mean;
            squares += e * e;
        }
        u.inputs.mean[j] = mean;
        // Divides by n, not n - 1 as summarise does, so the two differ slightly for the same
        // values.
        u.inputs.sd[j] = std::sqrt(squares / static_cast<double>(n));
    }
    u.prior_inputs = ev.sampled_inputs;
    return u;
}

// Leaves `method` at "weighting" and the particles and stages empty, which is how withheld_because
// recognises a weighted result.
UpdatedResults updated_results(const Study& study, const EvidenceWeights& w, const std::vector<double>& times,
                               const Evaluation& ev)
{
    UpdatedResults u;
    u.effective_samples = w.effective_samples;
    u.log_evidence = w.log_evidence;
    u.last_inspection = last_inspection(study);
    // Exactly min_effective_samples is enough; NaN is not, because the comparison is negated.
    u.collapsed = !(w.effective_samples >= min_effective_samples);
    if (u.collapsed)
        return u;
    updated_curve(study, times, ev.weighted_failures, ev.weighted_valid, u);
    u.inputs = ev.weighted_inputs;
    u.prior_inputs = ev.sampled_inputs;
    return u;
}

}  // namespace dur::host
