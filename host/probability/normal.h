// The standard normal as reliability work uses it: the reliability index of
// a probability, the 95 % band of a sampled probability and that estimate's
// coefficient of variation, and the density.
#ifndef HOST_PROBABILITY_NORMAL_H
#define HOST_PROBABILITY_NORMAL_H

#include <cstdint>

namespace dur::host {

// The two-sided 95 % quantile of the standard normal.
inline constexpr double z95 = 1.959963984540054;

// beta = -Phi^-1(pf): +inf at pf = 0, -inf at pf = 1.
double reliability_index(double pf);
// Its inverse, pf = Phi(-beta).
double failure_probability(double beta);

// The 95 % (Wilson) band of a probability estimated as failures / count.
struct ProbabilityBand {
    double low;
    double high;
};
ProbabilityBand wilson_band(std::uint64_t failures, std::uint64_t count);

// The coefficient of variation of p estimated from n Bernoulli trials,
// sqrt((1 - p) / (n p)); +inf at p = 0.
double monte_carlo_cov(double p, double n);

// phi(z), the standard normal density.
double normal_density(double z);

// A draw of the standard normal: its quantile at the stream's next uniform.
class RandomStream;
double standard_normal(RandomStream& stream);

}  // namespace dur::host

#endif
