/*
 * Sorts assessments by log evidence, highest first, and expresses each one's evidence relative to
 * the best. Sorting indices keeps the caller's positions available for the result. An assessment
 * without updated results still gets a row, with placeholders in place of its findings.
 */
#include "analysis/assessment_ranking.h"

#include <algorithm>
#include <cmath>

namespace dur::host {
namespace {

double log_evidence_of(const Assessment& a)
{
    // Missing and NaN evidence both become -infinity, which keeps the sort's comparison consistent
    // and puts them last.
    const double v = a.updated != nullptr ? a.updated->log_evidence : -INFINITY;
    return std::isnan(v) ? -INFINITY : v;
}

}  // namespace

std::vector<RankedAssessment> rank_assessments(std::span<const Assessment> assessments)
{
    std::vector<std::size_t> order(assessments.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return log_evidence_of(assessments[a]) > log_evidence_of(assessments[b]);
    });
    std::vector<RankedAssessment> ranked;
    if (order.empty())
        return ranked;
    const double best = log_evidence_of(assessments[order.front()]);
    for (std::size_t k : order) {
        const Assessment& a = assessments[k];
        const UpdatedResults* u = a.updated;
        const double le = log_evidence_of(a);
        // Log evidences of -10 and -12 give exp(-2), about 0.135. The finiteness test avoids
        // -infinity minus -infinity, which is NaN.
        ranked.push_back({
            .given = k,
            .method = u != nullptr ? u->method : "none",
            .log_evidence = le,
            .bayes_factor = std::isfinite(le) && std::isfinite(best) ? std::exp(le - best) : 0.0,
            .end_years = a.end_years,
            .beta_updated_at_end = u != nullptr && !u->collapsed && !u->curve.empty() ? u->curve.back().beta : NAN,
            .residual_service_life = u != nullptr ? u->residual_service_life() : std::nullopt,
        });
    }
    return ranked;
}

}  // namespace dur::host
