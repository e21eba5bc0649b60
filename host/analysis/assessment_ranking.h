// Assessments of one structure with the same evidence, ranked by how well
// each explains it: the log marginal likelihood of the evidence, and the
// Bayes factor of each against the best.
#ifndef HOST_ANALYSIS_ASSESSMENT_RANKING_H
#define HOST_ANALYSIS_ASSESSMENT_RANKING_H

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/updating.h"

namespace dur::host {

// What one assessment found: its updated results (null where it updated
// nothing) and the end of its time grid.
struct Assessment {
    const UpdatedResults* updated;
    double end_years;
};

struct RankedAssessment {
    std::size_t given;  // its place among the assessments given
    std::string method;  // the updating's, or "none"
    double log_evidence;  // -inf where there is none
    double bayes_factor;  // the evidence's likelihood under it over that under the best: 1 for the best
    double end_years;
    double beta_updated_at_end;  // NaN where withheld
    std::optional<double> residual_service_life;
};

// Best first; assessments that explain the evidence equally well keep their
// order.
std::vector<RankedAssessment> rank_assessments(std::span<const Assessment> assessments);

}  // namespace dur::host

#endif
