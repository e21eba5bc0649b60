/*
 * Turns an evaluation's counts, ranks and sorted values into the reported figures: failure
 * probability and reliability index per time, moments and quantiles, rank correlations and a
 * histogram. The functions share no state and keep nothing between calls. Those that take `sorted`
 * rely on the caller for ascending order and for leaving NaN out; neither is checked here.
 */
#include "analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "probability/normal.h"
#include "probability/ranks.h"

namespace dur::host {
namespace {

constexpr int histogram_bins = 50;
constexpr std::size_t histogram_tail = 200;  // 1 / 200 = 0.5 % of the results left out at each end

// Interpolates linearly at position p * (n - 1): for five values and p = 0.05 the position is 0.2,
// a fifth of the way from sorted[0] to sorted[1]. `sorted` must not be empty, as size() - 1 would
// wrap around.
double quantile_of_sorted(const std::vector<double>& sorted, double p)
{
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    // At p = 1 `below` is already the last index, so the neighbour above is held there.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + fraction * (sorted[above] - sorted[below]);
}

}  // namespace

std::vector<CurvePoint> probability_curve(const std::vector<double>& times, const Evaluation& ev)
{
    std::vector<CurvePoint> curve;
    const std::uint64_t total = ev.results.ranks.size();
    for (std::size_t k = 0; k < times.size(); ++k) {
        CurvePoint c{};
        c.t = times[k];
        c.valid = total - ev.nan_results[k];
        const double n = static_cast<double>(c.valid);
        // Without a valid result the estimate is NaN, not 0, which would read as a time at which
        // nothing fails.
        const double p = c.valid > 0 ? static_cast<double>(ev.failures[k]) / n : std::nan("");
        c.pf = p;
        c.beta = reliability_index(p);
        const ProbabilityBand band = wilson_band(ev.failures[k], c.valid);
        c.pf_low = band.low;
        c.pf_high = band.high;
        c.cov = monte_carlo_cov(p, n);
        curve.push_back(c);
    }
    return curve;
}

BetaBand beta_band(const CurvePoint& point)
{
    return {reliability_index(point.pf_high), reliability_index(point.pf_low)};
}

std::optional<double> first_time_below(const std::vector<CurvePoint>& curve, double target)
{
    // Gives a time of the grid, without interpolating between points, and the earliest one only if
    // the curve runs in time order. A NaN beta compares false and is passed over.
    for (const CurvePoint& c : curve)
        if (c.beta < target)
            return c.t;
    return std::nullopt;
}

ResultSummary summarise(const std::vector<double>& sorted)
{
    ResultSummary s{};
    s.count = sorted.size();
    if (sorted.empty()) {
        s.mean = s.sd = s.q05 = s.q50 = s.q95 = std::nan("");
        return s;
    }
    // In ascending order, so the sums are the same on every run.
    double sum = 0.0;
    for (double x : sorted)
        sum += x;
    s.mean = sum / static_cast<double>(sorted.size());
    double squares = 0.0;
    for (double x : sorted)
        squares += (x - s.mean) * (x - s.mean);
    // The divisor is n - 1: for 1, 2, 3 the squares add up to 2 and sd is 1. A single value gets 0
    // instead of 0 / 0.
    s.sd = sorted.size() > 1 ? std::sqrt(squares / static_cast<double>(sorted.size() - 1)) : 0.0;
    s.q05 = quantile_of_sorted(sorted, 0.05);
    s.q50 = quantile_of_sorted(sorted, 0.50);
    s.q95 = quantile_of_sorted(sorted, 0.95);
    return s;
}

std::vector<double> sensitivity(const SampleSet& samples, std::vector<double> result, unsigned threads)
{
    // The ranks select the other overload, so both ways in share one calculation.
    return sensitivity(samples, ranks_of(std::move(result), threads));
}

std::vector<double> sensitivity(const SampleSet& samples, const std::vector<std::uint32_t>& result_ranks)
{
    std::vector<double> rho;
    for (const SampledInput& input : samples.inputs)
        rho.push_back(rank_correlation(input.ranks, result_ranks));
    return rho;
}

Histogram histogram_of(const std::vector<double>& sorted)
{
    // The infinities stand at the two ends of the sorted results.
    const auto first = std::find_if(sorted.begin(), sorted.end(), [](double x) { return std::isfinite(x); });
    // base() of the reverse search points one past the last finite value. If none is finite,
    // `first` is the end and `last` the beginning, which the next line turns into an empty span.
    const auto last = std::find_if(sorted.rbegin(), sorted.rend(), [](double x) { return std::isfinite(x); }).base();
    const std::span<const double> finite(first, first < last ? last : first);
    Histogram h;
    if (finite.empty())
        return h;
    // With 1000 finite values 5 are skipped at each end: lo is finite[5] and hi finite[994]. Below
    // 200 values the integer division gives 0 and nothing is left out.
    const double lo = finite[finite.size() / histogram_tail];
    const double hi = finite[finite.size() - 1 - finite.size() / histogram_tail];
    // Equal ends would give a width of 0 and a division by it below; with 1.0 the values all land
    // in the first bin.
    const double width = hi > lo ? (hi - lo) / histogram_bins : 1.0;
    h.counts.assign(histogram_bins, 0);
    // x = hi comes out at 50, one past the last bin, and is held in bin 49.
    for (double x : finite)
        if (x >= lo && x <= hi)
            ++h.counts[static_cast<std::size_t>(std::min<double>(histogram_bins - 1, std::floor((x - lo) / width)))];
    for (int b = 0; b < histogram_bins; ++b)
        h.centres.push_back(lo + (b + 0.5) * width);
    return h;
}

std::optional<CoverMark> cover_mark(const Study& study)
{
    const ExportInfo& info = *study.export_info;
    if (info.kind != ResultKind::depth)
        return std::nullopt;
    // Positions count from 1, the vector of fixed inputs from 0. A position with no random input
    // has its value in study.fixed.
    const RandomInput* random = study.random_at(info.cover_position);
    if (random == nullptr)
        return CoverMark{study.fixed[static_cast<std::size_t>(info.cover_position - 1)], false};
    return CoverMark{random->distribution.quantile(0.5), true};
}

}  // namespace dur::host
