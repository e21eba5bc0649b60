/*
 * Converts between probabilities and reliability indices with Boost's standard normal, measures
 * the uncertainty of sampled probabilities, and draws normals by inverting the distribution at a
 * stream's uniforms.
 */
#include "probability/normal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/distributions/normal.hpp>

#include "probability/random_stream.h"

namespace dur::host {

double reliability_index(double pf)
{
    // Boost's quantile raises an overflow error at 0 and 1, so both ends are answered before it is
    // called.
    if (pf <= 0.0)
        return std::numeric_limits<double>::infinity();
    if (pf >= 1.0)
        return -std::numeric_limits<double>::infinity();
    return -boost::math::quantile(boost::math::normal_distribution<double>(), pf);
}

double failure_probability(double beta)
{
    // The complement keeps the small tail: at beta = 10 it gives about 7.6e-24, where 1 - cdf
    // would round to 0.
    return boost::math::cdf(boost::math::complement(boost::math::normal_distribution<double>(), beta));
}

ProbabilityBand wilson_band(std::uint64_t failures, std::uint64_t count)
{
    // Wilson's interval stays inside [0, 1] and behaves at p = 0, where a
    // design check usually starts.
    const double n = static_cast<double>(count);
    const double p = static_cast<double>(failures) / n;
    const double z2 = z95 * z95;
    // For 0 failures in 100, centre and half are both about 0.0185, so the band is 0 to 0.037.
    const double centre = (p + z2 / (2.0 * n)) / (1.0 + z2 / n);
    const double half = z95 * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / (1.0 + z2 / n);
    // At the ends the band closes exactly on the estimate's side.
    return {failures == 0 ? 0.0 : std::max(0.0, centre - half),
            failures == count ? 1.0 : std::min(1.0, centre + half)};
}

double monte_carlo_cov(double p, double n)
{
    return p > 0.0 ? std::sqrt((1.0 - p) / (n * p)) : std::numeric_limits<double>::infinity();
}

double normal_density(double z) { return std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI); }

double standard_normal(RandomStream& stream)
{
    static const boost::math::normal_distribution<double> standard;
    // Each normal takes exactly one uniform, so skipping k draws skips k normals.
    return boost::math::quantile(standard, stream.open_unit());
}

}  // namespace dur::host
