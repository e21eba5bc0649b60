// Alternatives ranked by their expected total present value, each against
// the cheapest on the same samples: the mean of the paired differences
// with its 95 % band, and the share of samples in which the cheapest costs
// less. Pairing takes out the variation the alternatives share, so the
// band of a difference is far narrower than the two totals' bands.
//
// Every figure of the ranking is over the samples that every alternative
// has a total for: an alternative that leaves out samples of its own (its
// model gave NaN there) would otherwise be compared over another set than
// the rest, and a cheaper option could rank second.
#ifndef HOST_ANALYSIS_ALTERNATIVE_RANKING_H
#define HOST_ANALYSIS_ALTERNATIVE_RANKING_H

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/life_cycle_cost.h"

namespace dur::host {

struct RankedAlternative {
    std::size_t index;                      // as given
    CostEstimate total;                     // over the paired samples
    std::optional<CostEstimate> difference; // against the cheapest; none for it, nor when withheld
    double p_cheaper = 0.0;                 // P(the cheapest's total < this one's), sample by sample
};

struct AlternativeRanking {
    std::vector<RankedAlternative> ranked;  // cheapest first
    std::size_t samples = 0;                // of each alternative
    std::size_t paired = 0;                 // with a total in every alternative
    std::vector<std::size_t> without_total; // per alternative as given: its samples with no total
    // Fewer than min_paired_samples are paired: no ranking is given (each
    // total is NaN, no difference, and the order is as given).
    bool withheld = false;
};

// The fewest paired samples a ranking is given on.
inline constexpr std::size_t min_paired_samples = 100;

// Every alternative's totals are of the same samples (InputError where
// their counts differ).
AlternativeRanking rank_alternatives(const std::vector<const LifeCycleCost*>& costs);

}  // namespace dur::host

#endif
