// Alternatives ranked by their expected total present value, each against
// the cheapest on the same samples: the mean of the paired differences
// with its 95 % band, and the share of samples in which the cheapest costs
// less. Pairing takes out the variation the alternatives share, so the
// band of a difference is far narrower than the two totals' bands.
#ifndef HOST_ANALYSIS_ALTERNATIVE_RANKING_H
#define HOST_ANALYSIS_ALTERNATIVE_RANKING_H

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/life_cycle_cost.h"

namespace dur::host {

struct RankedAlternative {
    std::size_t index;                      // as given
    std::optional<CostEstimate> difference; // against the cheapest; none for it
    double p_cheaper = 0.0;                 // P(the cheapest's total < this one's), sample by sample
};

// Cheapest first. Every alternative's totals are of the same samples.
std::vector<RankedAlternative> rank_alternatives(const std::vector<const LifeCycleCost*>& costs);

}  // namespace dur::host

#endif
