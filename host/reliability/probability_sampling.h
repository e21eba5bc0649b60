// Pf of a limit state by sampling in the standard space, until the
// estimate is as precise as asked (its coefficient of variation at most
// `target_cov`) or `max_calls` calls are spent: plain Monte Carlo, and
// importance sampling from the normal centred on the FORM design point.
#ifndef HOST_RELIABILITY_PROBABILITY_SAMPLING_H
#define HOST_RELIABILITY_PROBABILITY_SAMPLING_H

#include <cstdint>
#include <vector>

#include "reliability/limit_state.h"

namespace dur::host {

struct SamplingOptions {
    std::uint64_t seed = 1;
    std::uint64_t max_calls = 100000;
    double target_cov = 0.0;  // 0: spend max_calls
};

struct ProbabilityEstimate {
    double pf = 0.0;
    double beta = 0.0;
    double cov = 0.0;
    double pf_low = 0.0;   // 95 % band
    double pf_high = 0.0;
    std::uint64_t calls = 0;
    bool target_reached = false;
    // Calls whose g was NaN: neither failures nor survivals, left out of
    // Pf (which is NaN when every call gave NaN).
    std::uint64_t nan_results = 0;
};

ProbabilityEstimate monte_carlo(LimitState& g, const SamplingOptions& options);
// Where the origin of the standard space fails (FORM's beta < 0), the
// samples around the design point estimate the safe domain's probability,
// and Pf is 1 - that: sampling the failure domain there would weigh samples
// against a normal centred on its edge, and could pass 1. Pf is always in
// [0, 1].
ProbabilityEstimate importance_sampling(LimitState& g, const std::vector<double>& centre,
                                        const SamplingOptions& options, bool origin_fails = false);

}  // namespace dur::host

#endif
