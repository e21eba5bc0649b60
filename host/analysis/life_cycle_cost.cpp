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

// Samples costed between two reports to the progress: far more than a
// report costs, far fewer than a second's work.
constexpr std::size_t costed_per_report = std::size_t{1} << 14;

// What both kinds of study add up, sample by sample (a point's samples, a
// member's realisations): each stream's present value, what falls due in
// each year, and the totals.
class CostBook {
public:
    CostBook(const Costs& costs, std::size_t samples) : c_(costs), per_interval_(discount_factor(costs, costs.repair_interval))
    {
        const auto year_count = static_cast<std::size_t>(std::floor(c_.horizon)) + 1;
        r_.years.resize(year_count);
        for (std::size_t y = 0; y < year_count; ++y)
            r_.years[y].year = static_cast<double>(y);
        r_.totals.assign(samples, std::numeric_limits<double>::quiet_NaN());
        r_.first_repairs.assign(samples, std::numeric_limits<double>::quiet_NaN());
    }

    LifeCycleCost& result() { return r_; }

    // The applications of the protection, each at its year.
    double protection(const Protection& p, const ProtectionSchedule& schedule)
    {
        double sum = 0.0;
        for (const double at : schedule.applications) {
            const double pv = p.cost * discount_factor(c_, at);
            sum += pv;
            r_.years[static_cast<std::size_t>(std::floor(at))].protection += pv;
        }
        return sum;
    }

    // Repairs costing `amount` from `first` (within the horizon), then every
    // interval up to and including the horizon: the times of
    // repair_years(), without a vector, each discounted from the one before
    // by the interval's factor.
    double repairs(double amount, double first)
    {
        double sum = 0.0;
        double pv = amount * discount_factor(c_, first);
        for (std::size_t k = 0;; ++k) {
            const double at = first + static_cast<double>(k) * c_.repair_interval;
            if (at > c_.horizon)
                return sum;
            sum += pv;
            r_.years[static_cast<std::size_t>(at)].repair += pv;
            pv *= per_interval_;
            ++repairs_;
        }
    }

    // One repair costing `amount` at `at` (within the horizon).
    double repair(double amount, double at)
    {
        const double pv = amount * discount_factor(c_, at);
        r_.years[static_cast<std::size_t>(at)].repair += pv;
        ++repairs_;
        return pv;
    }

    // Sample i's streams, once it is costed.
    void close(std::size_t i, double protected_pv, double repair_pv)
    {
        ++r_.samples;
        r_.years[0].initial += c_.initial;
        r_.totals[i] = c_.initial + protected_pv + repair_pv;
        initial_.add(c_.initial);
        protection_.add(protected_pv);
        repair_.add(repair_pv);
        total_.add(r_.totals[i]);
    }

    // The estimates, the total's quantiles, and the years' sums made means.
    LifeCycleCost finish()
    {
        r_.initial = initial_.estimate();
        r_.protection = protection_.estimate();
        r_.repair = repair_.estimate();
        r_.total = total_.estimate();
        std::vector<double> totals;
        totals.reserve(r_.samples);
        for (const double v : r_.totals)
            if (!std::isnan(v))
                totals.push_back(v);
        r_.q05 = quantile_of(totals, 0.05);
        r_.q50 = quantile_of(totals, 0.50);
        r_.q95 = quantile_of(totals, 0.95);
        const double per_sample = r_.samples > 0 ? 1.0 / static_cast<double>(r_.samples)
                                                 : std::numeric_limits<double>::quiet_NaN();
        r_.expected_repairs = static_cast<double>(repairs_) * per_sample;
        double cumulative = 0.0;
        for (CostYear& y : r_.years) {
            y.initial *= per_sample;
            y.protection *= per_sample;
            y.repair *= per_sample;
            y.total = y.initial + y.protection + y.repair;
            cumulative += y.total;
            y.cumulative = cumulative;
        }
        return std::move(r_);
    }

private:
    const Costs& c_;
    double per_interval_;
    LifeCycleCost r_;
    MeanOf initial_, protection_, repair_, total_;
    std::uint64_t repairs_ = 0;
};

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
                                     const std::vector<std::uint32_t>& valid, const std::vector<double>& times,
                                     Progress& progress)
{
    const Costs& c = *study.costs;
    const std::size_t n_times = times.size();
    const std::size_t realisations = n_times > 0 ? failed.size() / n_times : 0;
    CostBook book(c, realisations);
    RandomStream lives(study.seed, protection_stream);
    for (std::size_t i = 0; i < realisations; ++i) {
        ProtectionSchedule schedule;
        double protected_pv = 0.0;
        if (study.protection) {
            schedule = protection_schedule(*study.protection, c.horizon, lives);
            protected_pv = book.protection(*study.protection, schedule);
        }
        double repair_pv = 0.0;
        double& first_repair = book.result().first_repairs[i];
        first_repair = std::numeric_limits<double>::infinity();
        // The share of the member repaired so far, of the cells with a
        // result: the extent's own basis.
        double repaired = 0.0;
        bool any_result = false;
        for (std::size_t k = 0; k < n_times; ++k) {
            const std::uint32_t with_result = valid[i * n_times + k];
            if (with_result == 0)
                continue;
            any_result = true;
            const double share = static_cast<double>(failed[i * n_times + k]) / static_cast<double>(with_result);
            const double first = times[k] + schedule.delay;
            if (!(share > repaired) || first > c.horizon)
                continue;
            first_repair = std::min(first_repair, first);
            repair_pv += book.repair(c.repair * (share - repaired), first);
            repaired = share;
        }
        if (any_result)
            book.close(i, protected_pv, repair_pv);
        else
            first_repair = std::numeric_limits<double>::quiet_NaN();
        if ((i + 1) % costed_per_report == 0)
            progress.advance(costed_per_report);
    }
    progress.advance(realisations % costed_per_report);
    return book.finish();
}

CostEstimate estimate_of(const std::vector<double>& values)
{
    MeanOf mean;
    for (const double v : values)
        if (!std::isnan(v))
            mean.add(v);
    return mean.estimate();
}

LifeCycleCost life_cycle_cost(const Study& study, const std::vector<double>& limit_times, Progress& progress)
{
    const Costs& c = *study.costs;
    CostBook book(c, limit_times.size());
    RandomStream lives(study.seed, protection_stream);
    const double one_repair = c.repair * c.repair_share;
    for (std::size_t i = 0; i < limit_times.size(); ++i) {
        if (i % costed_per_report == 0 && i > 0)
            progress.advance(costed_per_report);
        // Every sample draws its lives, so that a sample's draws do not
        // depend on whether another's limit time was a number.
        ProtectionSchedule schedule;
        if (study.protection)
            schedule = protection_schedule(*study.protection, c.horizon, lives);
        if (std::isnan(limit_times[i]))
            continue;
        const double protected_pv = study.protection ? book.protection(*study.protection, schedule) : 0.0;
        double repair_pv = 0.0;
        double& first_repair = book.result().first_repairs[i];
        first_repair = std::numeric_limits<double>::infinity();
        const double limit = limit_times[i] + schedule.delay;
        if (limit <= c.horizon) {
            first_repair = std::max(0.0, limit);
            repair_pv = book.repairs(one_repair, first_repair);
        }
        book.close(i, protected_pv, repair_pv);
    }
    if (!limit_times.empty())
        progress.advance((limit_times.size() - 1) % costed_per_report + 1);
    return book.finish();
}

}  // namespace dur::host
