#include "analysis/life_cycle_cost.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "study/study_file.h"

namespace dur::host {
namespace {

// The protection's lives are drawn from a stream of their own, apart from
// every input's (0, 1, ...) and the correlations' scores.
constexpr std::uint64_t protection_stream = 0x20000;

// The normal quantile of 97.5 %: a 95 % band of a mean.
constexpr double z_95 = 1.959963984540054;

// Quantile p of sorted values, between the two nearest ranks.
double quantile_of(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (position - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

}  // namespace

double discount_factor(const Costs& costs, double t)
{
    return std::pow(1.0 + costs.inflation, t) / std::pow(1.0 + costs.discount_rate, t);
}

ProtectionSchedule protection_schedule(const Protection& p, double horizon, RandomStream& stream)
{
    ProtectionSchedule s;
    auto life = [&] { return p.life ? std::max(0.0, p.life->quantile(stream.open_unit())) : p.fixed_life; };
    if (!p.reapply) {
        s.applications.push_back(0.0);
        s.delay = life();
        return s;
    }
    // Each application is made while the one before outlasted the
    // interval; none is made past the horizon, where the delay no longer
    // matters.
    for (double k = 0.0;; k += 1.0) {
        const double at = k * *p.reapply;
        if (at > horizon) {
            s.delay = at;
            return s;
        }
        s.applications.push_back(at);
        const double lasts = life();
        if (lasts < *p.reapply) {
            s.delay = at + lasts;
            return s;
        }
    }
}

std::vector<double> repair_years(const Costs& costs, double limit_time)
{
    std::vector<double> years;
    if (!(limit_time <= costs.horizon))
        return years;
    // A limit reached before year 0 (an own model may say so) is repaired
    // at once.
    const double first = std::max(0.0, limit_time);
    for (double k = 0.0;; k += 1.0) {
        const double at = first + k * costs.repair_interval;
        if (at > costs.horizon)
            return years;
        years.push_back(at);
    }
}

CostEstimate estimate_of(const std::vector<double>& values)
{
    double sum = 0.0, squares = 0.0;
    std::uint64_t n = 0;
    for (const double v : values)
        if (!std::isnan(v)) {
            sum += v;
            ++n;
        }
    CostEstimate e;
    if (n == 0) {
        e.mean = e.se = e.low = e.high = std::numeric_limits<double>::quiet_NaN();
        return e;
    }
    e.mean = sum / static_cast<double>(n);
    for (const double v : values)
        if (!std::isnan(v))
            squares += (v - e.mean) * (v - e.mean);
    e.se = n > 1 ? std::sqrt(squares / static_cast<double>(n - 1) / static_cast<double>(n)) : 0.0;
    e.low = e.mean - z_95 * e.se;
    e.high = e.mean + z_95 * e.se;
    return e;
}

LifeCycleCost life_cycle_cost(const Study& study, const std::vector<double>& limit_times)
{
    const Costs& c = *study.costs;
    const std::size_t n = limit_times.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto year_count = static_cast<std::size_t>(std::floor(c.horizon)) + 1;
    LifeCycleCost r;
    r.years.resize(year_count);
    for (std::size_t y = 0; y < year_count; ++y)
        r.years[y].year = static_cast<double>(y);
    std::vector<double> initial(n, nan), protection(n, nan), repair(n, nan);
    r.totals.assign(n, nan);
    r.first_repairs.assign(n, nan);
    RandomStream lives(study.seed, protection_stream);
    const double one_repair = c.repair * c.repair_share;
    std::uint64_t repairs = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Every sample draws its lives, so that a sample's draws do not
        // depend on whether another's limit time was a number.
        ProtectionSchedule schedule;
        if (study.protection)
            schedule = protection_schedule(*study.protection, c.horizon, lives);
        if (std::isnan(limit_times[i]))
            continue;
        ++r.samples;
        initial[i] = c.initial;
        r.years[0].initial += c.initial;
        protection[i] = 0.0;
        for (const double at : schedule.applications) {
            const double pv = study.protection->cost * discount_factor(c, at);
            protection[i] += pv;
            r.years[static_cast<std::size_t>(std::floor(at))].protection += pv;
        }
        repair[i] = 0.0;
        const std::vector<double> years = repair_years(c, limit_times[i] + schedule.delay);
        for (const double at : years) {
            const double pv = one_repair * discount_factor(c, at);
            repair[i] += pv;
            r.years[static_cast<std::size_t>(std::floor(at))].repair += pv;
        }
        repairs += years.size();
        r.first_repairs[i] = years.empty() ? std::numeric_limits<double>::infinity() : years.front();
        r.totals[i] = initial[i] + protection[i] + repair[i];
    }
    r.initial = estimate_of(initial);
    r.protection = estimate_of(protection);
    r.repair = estimate_of(repair);
    r.total = estimate_of(r.totals);
    std::vector<double> sorted;
    sorted.reserve(r.samples);
    for (const double v : r.totals)
        if (!std::isnan(v))
            sorted.push_back(v);
    std::sort(sorted.begin(), sorted.end());
    r.q05 = quantile_of(sorted, 0.05);
    r.q50 = quantile_of(sorted, 0.50);
    r.q95 = quantile_of(sorted, 0.95);
    const double per_sample = r.samples > 0 ? 1.0 / static_cast<double>(r.samples) : nan;
    r.expected_repairs = static_cast<double>(repairs) * per_sample;
    double cumulative = 0.0;
    for (CostYear& y : r.years) {
        y.initial *= per_sample;
        y.protection *= per_sample;
        y.repair *= per_sample;
        y.total = y.initial + y.protection + y.repair;
        cumulative += y.total;
        y.cumulative = cumulative;
    }
    return r;
}

}  // namespace dur::host
