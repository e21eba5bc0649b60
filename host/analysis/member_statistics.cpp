/*
 * Reduces each realisation's counts of failed and valid cells to statistics of the failed share.
 * The counts are stored by realisation, then time, so each time step gathers its shares across all
 * realisations. Sorted once, those shares serve both the summary and the threshold probabilities.
 */
#include "analysis/member_statistics.h"

#include <algorithm>
#include <cmath>

#include "probability/normal.h"

namespace dur::host {

MemberResults member_results(const Study& study, const FieldPlan& plan, const MemberSimulation& sim,
                             const std::vector<double>& times)
{
    const Member& member = *study.member;
    const std::size_t cells = member.covariance.grid.cells();
    MemberResults m;
    m.plan = plan;
    m.realisations = sim.realisations;
    m.calls = sim.calls;
    m.map = sim.map;
    m.failed = sim.failed;
    m.valid = sim.valid;
    m.cells = cells;
    m.target_pf = failure_probability(study.target_beta);
    m.first_exceeding.assign(member.extent_thresholds.size(), std::nullopt);
    std::vector<double> extents;
    extents.reserve(sim.realisations);
    for (std::size_t k = 0; k < sim.times; ++k) {
        extents.clear();
        for (std::size_t r = 0; r < sim.realisations; ++r) {
            const std::uint32_t valid = sim.valid[r * sim.times + k];
            m.nan_cells = std::max<std::uint64_t>(m.nan_cells, cells - valid);
            // A realisation without a valid cell is left out: 0/0 would put a NaN in the sort and
            // break its ordering.
            if (valid > 0)
                extents.push_back(static_cast<double>(sim.failed[r * sim.times + k]) / static_cast<double>(valid));
        }
        std::sort(extents.begin(), extents.end());
        ExtentPoint point{times[k], summarise(extents), {}};
        for (std::size_t j = 0; j < member.extent_thresholds.size(); ++j) {
            const double x = member.extent_thresholds[j];
            // Needs the sorted order; values equal to x don't count. Extents 0.1, 0.2, 0.2, 0.5
            // with x = 0.2 leave one above, so p = 0.25.
            const auto above = static_cast<std::size_t>(extents.end() - std::upper_bound(extents.begin(), extents.end(), x));
            const double p = extents.empty() ? std::nan("") : static_cast<double>(above) / static_cast<double>(extents.size());
            point.exceed.push_back(p);
            // A NaN p compares false, so a time without extents sets nothing; once set, the time
            // stays even if p falls again.
            if (!m.first_exceeding[j] && p > m.target_pf)
                m.first_exceeding[j] = times[k];
        }
        m.curve.push_back(std::move(point));
    }
    return m;
}

}  // namespace dur::host
