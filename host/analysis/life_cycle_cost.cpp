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

// Quantile p of the values, between the two nearest ranks; `values` are
// partly reordered (a selection, not a sort: a million totals take a
// fraction of the time).
double quantile_of(std::vector<double>& values, double p)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const double position = p * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(below);
    std::nth_element(values.begin(), at, values.end());
    const double low = *at;
    const double high = below + 1 < values.size() ? *std::min_element(at + 1, values.end()) : low;
    return low + (position - static_cast<double>(below)) * (high - low);
}

// A mean and its standard error, taken value by value (Welford): a million
// samples' streams keep no vector each.
class MeanOf {
public:
    void add(double v)
    {
        ++n_;
        const double d = v - mean_;
        mean_ += d / static_cast<double>(n_);
        squares_ += d * (v - mean_);
    }
    CostEstimate estimate() const
    {
        CostEstimate e;
        if (n_ == 0) {
            e.mean = e.se = e.low = e.high = std::numeric_limits<double>::quiet_NaN();
            return e;
        }
        e.mean = mean_;
        e.se = n_ > 1 ? std::sqrt(squares_ / static_cast<double>(n_ - 1) / static_cast<double>(n_)) : 0.0;
        e.low = e.mean - z_95 * e.se;
        e.high = e.mean + z_95 * e.se;
        return e;
    }

private:
    std::uint64_t n_ = 0;
    double mean_ = 0.0;
    double squares_ = 0.0;
};

// The estimates, the total's quantiles, and the years' sums made means.
void finish(LifeCycleCost& r, const MeanOf& initial, const MeanOf& protection, const MeanOf& repair,
            const MeanOf& total, std::uint64_t repairs)
{
    r.initial = initial.estimate();
    r.protection = protection.estimate();
    r.repair = repair.estimate();
    r.total = total.estimate();
    std::vector<double> totals;
    totals.reserve(r.samples);
    for (const double v : r.totals)
        if (!std::isnan(v))
            totals.push_back(v);
    r.q05 = quantile_of(totals, 0.05);
    r.q50 = quantile_of(totals, 0.50);
    r.q95 = quantile_of(totals, 0.95);
    const double per_sample = r.samples > 0 ? 1.0 / static_cast<double>(r.samples)
                                            : std::numeric_limits<double>::quiet_NaN();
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
    for (std::size_t k = 0;; ++k) {
        const double at = static_cast<double>(k) * *p.reapply;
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
    for (std::size_t k = 0;; ++k) {
        const double at = first + static_cast<double>(k) * costs.repair_interval;
        if (at > costs.horizon)
            return years;
        years.push_back(at);
    }
}

LifeCycleCost member_life_cycle_cost(const Study& study, const std::vector<std::uint32_t>& failed,
                                     std::size_t cells, const std::vector<double>& times)
{
    const Costs& c = *study.costs;
    const Member& member = *study.member;
    const std::size_t n_times = times.size();
    const std::size_t realisations = n_times > 0 ? failed.size() / n_times : 0;
    const auto year_count = static_cast<std::size_t>(std::floor(c.horizon)) + 1;
    // What one cell's repair costs: its area (a line's cells are metres of
    // it), or its share of the element.
    const double area = member.width > 0.0 ? member.length * member.width : member.length;
    const double per_cell = c.repair * (c.unit == "element" ? 1.0 : area) / static_cast<double>(std::max<std::size_t>(1, cells));
    LifeCycleCost r;
    r.years.resize(year_count);
    for (std::size_t y = 0; y < year_count; ++y)
        r.years[y].year = static_cast<double>(y);
    r.totals.assign(realisations, std::numeric_limits<double>::quiet_NaN());
    r.first_repairs.assign(realisations, std::numeric_limits<double>::infinity());
    MeanOf initial, protection, repair, total;
    RandomStream lives(study.seed, protection_stream);
    const double per_interval = discount_factor(c, c.repair_interval);
    std::uint64_t repairs = 0;
    for (std::size_t i = 0; i < realisations; ++i) {
        ProtectionSchedule schedule;
        if (study.protection)
            schedule = protection_schedule(*study.protection, c.horizon, lives);
        ++r.samples;
        r.years[0].initial += c.initial;
        double protected_pv = 0.0;
        for (const double at : schedule.applications) {
            const double pv = study.protection->cost * discount_factor(c, at);
            protected_pv += pv;
            r.years[static_cast<std::size_t>(std::floor(at))].protection += pv;
        }
        double repair_pv = 0.0;
        std::uint32_t before = 0;
        for (std::size_t k = 0; k < n_times; ++k) {
            const std::uint32_t now = failed[i * n_times + k];
            const std::uint32_t reached = now > before ? now - before : 0;
            before = std::max(before, now);
            const double first = times[k] + schedule.delay;
            if (reached == 0 || first > c.horizon)
                continue;
            r.first_repairs[i] = std::min(r.first_repairs[i], first);
            double pv = per_cell * static_cast<double>(reached) * discount_factor(c, first);
            for (std::size_t repeat = 0;; ++repeat) {
                const double at = first + static_cast<double>(repeat) * c.repair_interval;
                if (at > c.horizon)
                    break;
                repair_pv += pv;
                r.years[static_cast<std::size_t>(at)].repair += pv;
                pv *= per_interval;
                ++repairs;
            }
        }
        r.totals[i] = c.initial + protected_pv + repair_pv;
        initial.add(c.initial);
        protection.add(protected_pv);
        repair.add(repair_pv);
        total.add(r.totals[i]);
    }
    finish(r, initial, protection, repair, total, repairs);
    return r;
}

CostEstimate estimate_of(const std::vector<double>& values)
{
    MeanOf mean;
    for (const double v : values)
        if (!std::isnan(v))
            mean.add(v);
    return mean.estimate();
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
    MeanOf initial, protection, repair, total;
    r.totals.assign(n, nan);
    r.first_repairs.assign(n, nan);
    RandomStream lives(study.seed, protection_stream);
    const double one_repair = c.repair * c.repair_share;
    const double per_interval = discount_factor(c, c.repair_interval);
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
        r.years[0].initial += c.initial;
        double protected_pv = 0.0;
        for (const double at : schedule.applications) {
            const double pv = study.protection->cost * discount_factor(c, at);
            protected_pv += pv;
            r.years[static_cast<std::size_t>(std::floor(at))].protection += pv;
        }
        // The repairs of repair_years(), without a vector per sample: each
        // discounted from the one before by the interval's factor.
        double repair_pv = 0.0;
        r.first_repairs[i] = std::numeric_limits<double>::infinity();
        const double limit = limit_times[i] + schedule.delay;
        if (limit <= c.horizon) {
            const double first = std::max(0.0, limit);
            r.first_repairs[i] = first;
            double factor = one_repair * discount_factor(c, first);
            for (std::size_t k = 0;; ++k) {
                const double at = first + static_cast<double>(k) * c.repair_interval;
                if (at > c.horizon)
                    break;
                repair_pv += factor;
                r.years[static_cast<std::size_t>(at)].repair += factor;
                factor *= per_interval;
                ++repairs;
            }
        }
        r.totals[i] = c.initial + protected_pv + repair_pv;
        initial.add(c.initial);
        protection.add(protected_pv);
        repair.add(repair_pv);
        total.add(r.totals[i]);
    }
    finish(r, initial, protection, repair, total, repairs);
    return r;
}

}  // namespace dur::host
