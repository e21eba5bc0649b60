// The extent of corrosion over a member, the share of its cells that have
// failed, as its realisations spread it at each time of the grid: its mean,
// sd and quantiles, the probability that it exceeds each threshold, and
// the first time that probability exceeds the target Pf.
#ifndef HOST_ANALYSIS_MEMBER_STATISTICS_H
#define HOST_ANALYSIS_MEMBER_STATISTICS_H

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/member_simulation.h"
#include "analysis/statistics.h"
#include "probability/random_field.h"
#include "study/study_file.h"

namespace dur::host {

struct ExtentPoint {
    double t;
    ResultSummary extent;        // over the realisations with a result at t
    std::vector<double> exceed;  // P(extent > x), per threshold
};

struct MemberResults {
    FieldPlan plan;
    std::size_t realisations = 0;
    std::vector<ExtentPoint> curve;  // one point for a limit state
    // Per threshold: the first time P(extent > x) exceeds Phi(-target beta).
    std::vector<std::optional<double>> first_exceeding;
    double target_pf = 0.0;
    std::uint64_t calls = 0;
    // The most cells without a result in a realisation, at any time.
    std::uint64_t nan_cells = 0;
    std::vector<double> map;  // the first realisation's cells
    // [r * times + k]: the cells of realisation r that had failed by time
    // k, and those with a result there: what a member's repairs are costed
    // from.
    std::vector<std::uint32_t> failed;
    std::vector<std::uint32_t> valid;
    std::size_t cells = 0;
};

MemberResults member_results(const Study& study, const FieldPlan& plan, const MemberSimulation& sim,
                             const std::vector<double>& times);

}  // namespace dur::host

#endif
