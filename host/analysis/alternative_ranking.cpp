/*
 * Orders alternatives by mean total, then compares each of the others with the first, sample by
 * sample. The sort works on indices, so each result still points to its place in the caller's
 * list. The first entry keeps an empty difference and a share of 0.
 */
#include "analysis/alternative_ranking.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace dur::host {

std::vector<RankedAlternative> rank_alternatives(const std::vector<const LifeCycleCost*>& costs)
{
    std::vector<std::size_t> order(costs.size());
    std::iota(order.begin(), order.end(), 0);
    // An alternative with no total (every sample NaN) ranks last.
    auto expected = [&](std::size_t k) {
        const double m = costs[k]->total.mean;
        // NaN compares false with everything and would break the ordering the sort relies on;
        // infinity sorts last.
        return std::isnan(m) ? std::numeric_limits<double>::infinity() : m;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return expected(a) < expected(b); });
    const std::vector<double>& cheapest = costs[order.front()]->totals;
    std::vector<RankedAlternative> ranked;
    for (const std::size_t k : order) {
        RankedAlternative r{k, std::nullopt, 0.0};
        if (k != order.front()) {
            const std::vector<double>& totals = costs[k]->totals;
            // Samples missing on either side stay NaN rather than passing for a zero difference.
            std::vector<double> differences(totals.size(), std::numeric_limits<double>::quiet_NaN());
            std::uint64_t paired = 0, cheaper = 0;
            for (std::size_t i = 0; i < totals.size() && i < cheapest.size(); ++i) {
                if (std::isnan(totals[i]) || std::isnan(cheapest[i]))
                    continue;
                differences[i] = totals[i] - cheapest[i];
                ++paired;
                // Ties count as paired but not as cheaper: differences 5, 0, -2 and 3 give 2 of 4,
                // or 0.5.
                cheaper += cheapest[i] < totals[i] ? 1 : 0;
            }
            r.difference = estimate_of(differences);
            r.p_cheaper = paired > 0 ? static_cast<double>(cheaper) / static_cast<double>(paired)
                                     : std::numeric_limits<double>::quiet_NaN();
        }
        ranked.push_back(r);
    }
    return ranked;
}

}  // namespace dur::host
