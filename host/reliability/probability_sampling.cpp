/*
 * Estimates a failure probability from random points of the standard space, one call of g each.
 * Both samplers share the same loop: draw a point, classify g, update the running estimate and its
 * coefficient of variation, then stop on the target or the call budget. Plain sampling counts
 * failures, while importance sampling shifts the points to a centre and sums the weights that undo
 * the shift.
 */
#include "reliability/probability_sampling.h"

#include <algorithm>
#include <cmath>

#include "probability/random_stream.h"
#include "probability/normal.h"

namespace dur::host {
namespace {

// Before this many calls an estimate's own coefficient of variation is
// too rough to stop on.
constexpr std::uint64_t min_calls = 100;

// Standard normals, one stream per coordinate.
class NormalDraws {
public:
    // Each stream is built from the seed and its coordinate's index alone, so the same seed
    // repeats the same points.
    NormalDraws(std::uint64_t seed, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            streams_.emplace_back(seed, i);
    }
    // u must have no more coordinates than there are streams.
    void next(std::vector<double>& u)
    {
        for (std::size_t i = 0; i < u.size(); ++i)
            u[i] = standard_normal(streams_[i]);
    }

private:
    std::vector<RandomStream> streams_;
};

}  // namespace

ProbabilityEstimate monte_carlo(LimitState& g, const SamplingOptions& options)
{
    const std::uint64_t calls_before = g.calls();
    NormalDraws draws(options.seed, g.size());
    std::vector<double> u(g.size());
    ProbabilityEstimate e;
    std::uint64_t failures = 0, n = 0, nan = 0;
    // NaN results use up the budget too, so the loop ends even if g gives nothing else.
    while (n + nan < options.max_calls) {
        draws.next(u);
        const double value = g.at(u);
        if (std::isnan(value)) {
            ++nan;
            continue;
        }
        failures += value <= 0.0;
        ++n;
        const double p = static_cast<double>(failures) / static_cast<double>(n);
        e.cov = monte_carlo_cov(p, static_cast<double>(n));
        if (options.target_cov > 0.0 && n >= min_calls && e.cov <= options.target_cov) {
            e.target_reached = true;
            break;
        }
    }
    e.pf = static_cast<double>(failures) / static_cast<double>(n);
    e.beta = reliability_index(e.pf);
    e.nan_results = nan;
    // Wilson's band, as for the curves of a study.
    const ProbabilityBand band = wilson_band(failures, n);
    e.pf_low = band.low;
    e.pf_high = band.high;
    e.calls = g.calls() - calls_before;
    return e;
}

ProbabilityEstimate importance_sampling(LimitState& g, const std::vector<double>& centre,
                                        const SamplingOptions& options, bool origin_fails)
{
    const std::uint64_t calls_before = g.calls();
    NormalDraws draws(options.seed, g.size());
    std::vector<double> u(g.size());
    double centre2 = 0.0;
    for (double c : centre)
        centre2 += c * c;
    ProbabilityEstimate e;
    double sum = 0.0, squares = 0.0;
    std::uint64_t n = 0, nan = 0;
    while (n + nan < options.max_calls) {
        draws.next(u);
        // The weight is exp(|centre|^2 / 2 - u.centre), with u already shifted: at u = centre =
        // (3, 0) it is exp(4.5 - 9), about 0.011.
        double shift = 0.0;
        for (std::size_t i = 0; i < u.size(); ++i) {
            u[i] += centre[i];
            shift += u[i] * centre[i];
        }
        // phi(u) / phi(u - centre)
        const double weight = std::exp(0.5 * centre2 - shift);
        const double value = g.at(u);
        if (std::isnan(value)) {
            ++nan;
            continue;
        }
        // The domain the samples weigh: the failure domain, or the safe one.
        const bool counted = origin_fails ? value > 0.0 : value <= 0.0;
        const double hit = counted ? weight : 0.0;
        sum += hit;
        squares += hit * hit;
        ++n;
        const double nn = static_cast<double>(n);
        const double q = sum / nn;
        // The variance of the mean q, floored at 0 against rounding. Hits 0.02, 0, 0.02, 0 give q
        // = 0.01 and (0.0002 - 0.0001) / 4 = 0.000025, so a deviation of 0.005 and a cov of 0.5.
        const double variance = std::max(0.0, (squares / nn - q * q) / nn);
        const double p = origin_fails ? 1.0 - q : q;
        // The deviation of 1 - q is that of q, but it is taken relative to p. Without a positive p
        // the cov is infinite, which keeps the loop from stopping on the target.
        e.cov = p > 0.0 ? std::sqrt(variance) / p : INFINITY;
        if (options.target_cov > 0.0 && n >= min_calls && e.cov <= options.target_cov) {
            e.target_reached = true;
            break;
        }
    }
    const double q = sum / static_cast<double>(n);
    // Weights can exceed 1, so q can too, and the clamp brings either form back into range.
    e.pf = std::clamp(origin_fails ? 1.0 - q : q, 0.0, 1.0);
    e.beta = reliability_index(e.pf);
    e.nan_results = nan;
    // A pf of 0 with an infinite cov gives NaN here, and the band then opens to the whole of [0,
    // 1].
    const double sd = e.pf * e.cov;
    e.pf_low = std::isfinite(sd) ? std::max(0.0, e.pf - z95 * sd) : 0.0;
    e.pf_high = std::isfinite(sd) ? std::min(1.0, e.pf + z95 * sd) : 1.0;
    e.calls = g.calls() - calls_before;
    return e;
}

}  // namespace dur::host
