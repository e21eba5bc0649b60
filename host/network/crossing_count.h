// How many elements of a network are past the target, year by year from
// today, gathered one element at a time so that nothing grows with the
// number of elements.
//
// Two counts: the elements whose beta has fallen below the target (what an
// owner plans work by), and the number in which corrosion has started,
// whose expectation is the sum of the elements' Pf. The elements being
// independent given their inputs, that number is Poisson-binomial; its
// 5 % and 95 % quantiles are read from the refined normal approximation
// (Volkova 1996; Hong 2013, Comput. Stat. Data Anal. 59, 41-51).
#ifndef HOST_NETWORK_CROSSING_COUNT_H
#define HOST_NETWORK_CROSSING_COUNT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/element_row.h"

namespace dur::host {

struct CountAtYear {
    double years = 0.0;                 // from today
    std::uint64_t past_target = 0;      // elements with beta below the target
    double expected = 0.0;              // expected number with corrosion started: the sum of Pf
    std::uint64_t low = 0, high = 0;    // its 5 % and 95 % quantiles
};

class CrossingCount {
public:
    // Whole years 0, 1, ... up to `horizon` from today.
    CrossingCount(double horizon, double target_beta);

    // An element of age `age` today whose Pf(t) is `curve`.
    void add(const ElementCurve& curve, double age);

    std::vector<CountAtYear> counts() const;

private:
    // Per year: each element's Pf, summed in counts() in ascending order,
    // so that the sums do not depend on the order of the elements' rows.
    std::vector<std::vector<double>> pfs_;
    double target_pf_;
    std::uint64_t elements_ = 0;
};

// The q-quantile of a Poisson-binomial count of `n` trials with the
// given sums, by the refined normal approximation.
std::uint64_t poisson_binomial_quantile(double q, double mean, double variance, double third, std::uint64_t n);

}  // namespace dur::host

#endif
