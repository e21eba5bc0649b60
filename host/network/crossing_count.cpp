/*
 * Turns the elements' failure curves into yearly counts with a 5 % to 95 % band. add() reads a
 * curve at each whole year from today and stores the values by year; counts() later sorts and sums
 * each year's list and passes the sums to poisson_binomial_quantile once for each end of the band.
 * counts() changes no state, so it can be called between additions.
 */
#include "network/crossing_count.h"

#include <algorithm>
#include <cmath>

#include "probability/normal.h"

namespace dur::host {
namespace {

// The band's quantiles.
constexpr double band_low = 0.05;
constexpr double band_high = 0.95;

// How far from the mean, in standard deviations, the search for a quantile
// of the band looks: far beyond where any 5 % or 95 % quantile lies.
constexpr double search_reach = 12.0;

}  // namespace

// Walks k upwards and returns the first whose approximate distribution function reaches q. Two
// trials with p = 0.5 have mean 1, variance 0.5 and third 0: F(0) is about 0.24 and F(1) about
// 0.76, so q = 0.05 gives 0 and q = 0.95 gives 2.
std::uint64_t poisson_binomial_quantile(double q, double mean, double variance, double third, std::uint64_t n)
{
    const double sd = std::sqrt(variance);
    // With p at 0 or 1 throughout there is no spread: the count is the mean itself, and dividing
    // by sd would fail.
    if (!(sd > 1e-12))
        return static_cast<std::uint64_t>(std::clamp(std::round(mean), 0.0, static_cast<double>(n)));
    const double skew = third / (sd * sd * sd);
    // F(k) = G((k + 0.5 - mean) / sd), G(x) = Phi(x) + skew (1 - x^2) phi(x) / 6.
    const auto cdf = [&](double k) {
        const double x = (k + 0.5 - mean) / sd;
        const double g = failure_probability(-x) + skew * (1.0 - x * x) * normal_density(x) / 6.0;
        // The skewness term can push the sum slightly outside 0 to 1.
        return std::clamp(g, 0.0, 1.0);
    };
    // Clamped at 0 before the cast, since a negative double has no unsigned value.
    const auto first = static_cast<std::uint64_t>(std::max(0.0, std::floor(mean - search_reach * sd)));
    const auto last =
        static_cast<std::uint64_t>(std::min(static_cast<double>(n), std::ceil(mean + search_reach * sd)));
    for (std::uint64_t k = first; k < last; ++k)
        if (cdf(static_cast<double>(k)) >= q)
            return k;
    // Reached without a test of F(last), so the result stays within n even when q is not met
    // earlier.
    return last;
}

// A horizon of 50 gives 51 lists, for years 0 to 50. The 1e-9 keeps a horizon that rounding left
// just under a whole number from losing its last year.
CrossingCount::CrossingCount(double horizon, double target_beta)
    : pfs_(static_cast<std::size_t>(std::floor(horizon + 1e-9)) + 1), target_pf_(failure_probability(target_beta))
{
}

// Year k from today is age + k on the element's own time axis; past the end of the grid the curve
// holds its last value.
void CrossingCount::add(const ElementCurve& curve, double age)
{
    ++elements_;
    for (std::size_t k = 0; k < pfs_.size(); ++k) {
        const double p = curve.at(age + static_cast<double>(k)).pf;
        // A NaN would spoil the sums and break the ordering that std::sort needs. The element
        // still counts in elements_, the upper limit of the band.
        if (std::isfinite(p))
            pfs_[k].push_back(p);
    }
}

std::vector<CountAtYear> CrossingCount::counts() const
{
    std::vector<CountAtYear> out;
    std::vector<double> sorted;
    for (std::size_t k = 0; k < pfs_.size(); ++k) {
        sorted = pfs_[k];
        std::sort(sorted.begin(), sorted.end());
        std::uint64_t past = 0;
        double mean = 0.0, variance = 0.0, third = 0.0;  // sums of p, p(1-p), p(1-p)(1-2p)
        for (const double p : sorted) {
            // Strictly greater: an element exactly at the target is not past it.
            past += p > target_pf_ ? 1 : 0;
            mean += p;
            variance += p * (1.0 - p);
            third += p * (1.0 - p) * (1.0 - 2.0 * p);
        }
        out.push_back({static_cast<double>(k), past, mean,
                       poisson_binomial_quantile(band_low, mean, variance, third, elements_),
                       poisson_binomial_quantile(band_high, mean, variance, third, elements_)});
    }
    return out;
}

}  // namespace dur::host
