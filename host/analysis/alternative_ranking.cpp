/*
 * Ranks alternatives in two passes: the first marks the samples in which no alternative's total is
 * NaN, the second takes estimates over those samples, sorts by their mean and compares each
 * alternative with the front of the order. The mask of paired samples ties the passes together,
 * and one withheld flag switches off estimates, sorting and comparisons alike.
 */
#include "analysis/alternative_ranking.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "platform/host_error.h"

namespace dur::host {
namespace {

constexpr double no_total = std::numeric_limits<double>::quiet_NaN();

// The totals of the paired samples, NaN elsewhere.
std::vector<double> paired_totals(const std::vector<double>& totals, const std::vector<bool>& paired)
{
    std::vector<double> kept(totals.size(), no_total);
    for (std::size_t i = 0; i < totals.size(); ++i)
        if (paired[i])
            kept[i] = totals[i];
    return kept;
}

}  // namespace

// Needs at least one alternative, since the first one sets the sample count. The count check comes
// before the loops that index every alternative by that count.
AlternativeRanking rank_alternatives(const std::vector<const LifeCycleCost*>& costs)
{
    AlternativeRanking ranking;
    ranking.samples = costs.front()->totals.size();
    for (const LifeCycleCost* c : costs)
        if (c->totals.size() != ranking.samples)
            throw InputError("the alternatives have " + std::to_string(ranking.samples) + " and " +
                             std::to_string(c->totals.size()) + " samples; they are compared on the same samples");
    std::vector<bool> paired(ranking.samples, true);
    ranking.without_total.reserve(costs.size());
    // A sample missing from two alternatives counts against both but is unpaired once: of 1000
    // samples, if one lacks 3 and 7 and another lacks 7, the counts are 2 and 1 and 998 are
    // paired.
    for (const LifeCycleCost* c : costs) {
        std::size_t missing = 0;
        for (std::size_t i = 0; i < ranking.samples; ++i)
            if (std::isnan(c->totals[i])) {
                paired[i] = false;
                ++missing;
            }
        ranking.without_total.push_back(missing);
    }
    ranking.paired = static_cast<std::size_t>(std::count(paired.begin(), paired.end(), true));
    ranking.withheld = ranking.paired < min_paired_samples;
    const bool all_paired = ranking.paired == ranking.samples;

    std::vector<CostEstimate> totals;
    totals.reserve(costs.size());
    for (const LifeCycleCost* c : costs)
        totals.push_back(ranking.withheld ? CostEstimate{no_total, no_total, no_total, no_total}
                         : all_paired     ? c->total
                                          : estimate_of(paired_totals(c->totals, paired)));
    std::vector<std::size_t> order(costs.size());
    std::iota(order.begin(), order.end(), 0);
    // NaN means have no order to sort by, so a withheld ranking skips this; equal means keep the
    // order given.
    if (!ranking.withheld)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return totals[a].mean < totals[b].mean; });
    const std::vector<double>& cheapest = costs[order.front()]->totals;
    ranking.ranked.reserve(order.size());
    for (const std::size_t k : order) {
        RankedAlternative r{k, totals[k], std::nullopt, 0.0};
        if (k != order.front() && !ranking.withheld) {
            const std::vector<double>& own = costs[k]->totals;
            // Unpaired samples stay NaN, as in paired_totals, which relies on estimate_of passing
            // over NaN.
            std::vector<double> differences(ranking.samples, no_total);
            std::uint64_t cheaper = 0;
            for (std::size_t i = 0; i < ranking.samples; ++i) {
                if (!paired[i])
                    continue;
                differences[i] = own[i] - cheapest[i];
                // A tie is not counted as cheaper: with 100 paired samples, 80 lower and 5 equal,
                // p_cheaper is 0.80.
                cheaper += cheapest[i] < own[i] ? 1 : 0;
            }
            r.difference = estimate_of(differences);
            r.p_cheaper = static_cast<double>(cheaper) / static_cast<double>(ranking.paired);
        }
        ranking.ranked.push_back(r);
    }
    return ranking;
}

}  // namespace dur::host
