// What a study reports: Pf(t) and beta(t) with their confidence, the spread
// of the result, and which inputs drive it.
#ifndef HOST_ANALYSIS_STATISTICS_H
#define HOST_ANALYSIS_STATISTICS_H

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/evaluation.h"
#include "sampling/sampler.h"

namespace dur::host {

struct CurvePoint {
    double t;
    double pf;        // estimated probability of initiation by t
    double beta;      // -Phi^-1(pf); +inf when pf = 0
    double pf_low;    // 95 % confidence band (Wilson score interval)
    double pf_high;
    double cov;       // coefficient of variation of the estimate
    std::uint64_t valid;  // samples with a result (not NaN)
};

struct ResultSummary {
    double mean, sd, q05, q50, q95;
    std::uint64_t count;  // non-NaN results
};

std::vector<CurvePoint> probability_curve(const std::vector<double>& times, const Evaluation& ev);

// beta's 95 % band: beta at each end of Pf's band (the low beta at Pf's
// high end).
struct BetaBand {
    double low;
    double high;
};
BetaBand beta_band(const CurvePoint& point);

// The first time at which beta falls below `target`.
std::optional<double> first_time_below(const std::vector<CurvePoint>& curve, double target);

// From the results that are not NaN, sorted ascending.
ResultSummary summarise(const std::vector<double>& sorted);

// Spearman rank correlation of each random input with the result, given by
// its values or by its ranks.
std::vector<double> sensitivity(const SampleSet& samples, std::vector<double> result, unsigned threads = 1);
std::vector<double> sensitivity(const SampleSet& samples, const std::vector<std::uint32_t>& result_ranks);

// The result's histogram: equal bins between the 0.5 % and 99.5 %
// quantiles of its finite values, so that a few extreme values do not
// flatten it. Empty when no result is finite.
struct Histogram {
    std::vector<double> centres;
    std::vector<std::uint64_t> counts;
};
Histogram histogram_of(const std::vector<double>& sorted);

// The cover that a depth is read against in its histogram: the
// deterministic cover, or the median of a random one.
struct CoverMark {
    double value;
    bool median;
};
std::optional<CoverMark> cover_mark(const Study& study);

}  // namespace dur::host

#endif
