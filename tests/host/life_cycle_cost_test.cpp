// The life-cycle cost's closed forms: a repair schedule discounted by
// hand, the protection's delay, and the expected present value against the
// samples it is the mean of.
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "analysis/life_cycle_cost.h"
#include "published_check.h"
#include "study/study_file.h"

namespace dur::host {
namespace {

Costs costs_of(double rate, double inflation)
{
    Costs c;
    c.repair = 100.0;
    c.repair_share = 1.0;
    c.repair_interval = 10.0;
    c.discount_rate = rate;
    c.inflation = inflation;
    c.horizon = 75.0;
    return c;
}

// A first repair at year 26, then every 10 years up to a horizon of 75:
// repairs at 26, 36, 46, 56 and 66, each of 100. At a real 2 %, the
// factors 1.02^-t are 0.597579, 0.490223, 0.402154, 0.329906 and
// 0.270638: 209.050 in all. With inflation 1 % and a rate of 3 %,
// (1.01/1.03)^t gives 0.600604, 0.493662, 0.405762, 0.333513 and
// 0.274128: 210.767.
TEST(LifeCycleCost, ARepairScheduleDiscountedByHand)
{
    struct Case {
        double rate, inflation, pv;
    };
    for (const Case& c : {Case{0.02, 0.0, 209.050}, Case{0.03, 0.01, 210.767}}) {
        SCOPED_TRACE(c.rate);
        const Costs costs = costs_of(c.rate, c.inflation);
        const std::vector<double> years = repair_years(costs, 26.0);
        ASSERT_EQ(years, (std::vector<double>{26, 36, 46, 56, 66}));
        double pv = 0.0;
        for (const double t : years)
            pv += costs.repair * discount_factor(costs, t);
        test::expect_published("present value of a repair schedule, discounted by hand",
                               "5 repairs of 100 from year 26, rate " + std::to_string(c.rate) + ", inflation " +
                                   std::to_string(c.inflation),
                               c.pv, pv, 5e-4);
    }
    // A repair at the horizon itself is made; one just past it is not.
    EXPECT_EQ(repair_years(costs_of(0.0, 0.0), 75.0), std::vector<double>{75.0});
    EXPECT_TRUE(repair_years(costs_of(0.0, 0.0), 75.5).empty());
    EXPECT_TRUE(repair_years(costs_of(0.0, 0.0), std::numeric_limits<double>::infinity()).empty());
    EXPECT_EQ(repair_years(costs_of(0.0, 0.0), -3.0), (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70}));
}

// A fixed life shorter than the interval: one application, exposure from
// its end. A longer one: applied every interval up to the horizon, and
// exposure never starts within it.
TEST(LifeCycleCost, ProtectionDelayOfAFixedLife)
{
    RandomStream unused(1, 1);
    Protection p;
    p.cost = 18.0;
    p.reapply = 10.0;
    p.fixed_life = 7.5;
    ProtectionSchedule s = protection_schedule(p, 100.0, unused);
    EXPECT_EQ(s.delay, 7.5);
    EXPECT_EQ(s.applications, std::vector<double>{0.0});
    p.fixed_life = 12.0;
    s = protection_schedule(p, 100.0, unused);
    EXPECT_GT(s.delay, 100.0);
    EXPECT_EQ(s.applications.size(), 11u);  // 0, 10, ..., 100
    EXPECT_EQ(s.applications.back(), 100.0);
    // Without reapply: applied once, whatever its life.
    p.reapply.reset();
    s = protection_schedule(p, 100.0, unused);
    EXPECT_EQ(s.delay, 12.0);
    EXPECT_EQ(s.applications, std::vector<double>{0.0});
}

// A normal life N(12.5, 2.5) reapplied every 10 years: an application
// fails with p = Φ(-1) = 0.158655, so k, the applications that outlast the
// interval, is geometric with mean (1 - p)/p, and the failing one lasts
// E[L | L < 10] = 12.5 - 2.5 φ(-1)/Φ(-1) = 8.68716 on average: the mean
// delay is 10 (1 - p)/p + 8.68716 = 61.7169 years. The schedule's draws
// against it, and against a simulation here with draws of its own.
TEST(LifeCycleCost, ProtectionDelayOfANormalLife)
{
    Protection p;
    p.life = Distribution::make("normal", {{"mean", 12.5}, {"sd", 2.5}});
    p.reapply = 10.0;
    const std::size_t n = 200000;
    RandomStream stream(7, 0x20000);
    std::mt19937_64 random(20261214);
    std::normal_distribution<double> life(12.5, 2.5);
    double sum = 0.0, squares = 0.0, simulated = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = protection_schedule(p, 1e9, stream).delay;
        sum += d;
        squares += d * d;
        double k = 0.0, l = life(random);
        while (l >= 10.0) {
            k += 1.0;
            l = life(random);
        }
        simulated += 10.0 * k + std::max(0.0, l);
    }
    const double mean = sum / static_cast<double>(n);
    const double se = std::sqrt((squares / static_cast<double>(n) - mean * mean) / static_cast<double>(n));
    test::expect_published("geometric count of applications and the truncated normal's mean",
                           "mean delay of a protection of life N(12.5, 2.5) reapplied every 10 years", 61.7169, mean,
                           4.0 * se);
    test::expect_independent("a simulation of the applications written in the test",
                             "mean delay of a protection of life N(12.5, 2.5) reapplied every 10 years",
                             simulated / static_cast<double>(n), mean, 6.0 * se);
}

// Sampled limit times: the expected present values are the means of the
// samples' own, and a rate of 0 makes the repairs' the expected number of
// repairs times one repair's cost.
TEST(LifeCycleCost, ExpectedValuesAreTheSamplesMeans)
{
    Study study;
    study.seed = 3;
    Costs c = costs_of(0.0, 0.0);
    c.initial = 45.0;
    c.repair_share = 0.1;
    study.costs = c;
    std::mt19937_64 random(5);
    std::normal_distribution<double> limit(60.0, 20.0);
    std::vector<double> limits(10000);
    for (double& t : limits)
        t = limit(random);
    limits[3] = std::numeric_limits<double>::quiet_NaN();  // a sample with no result is left out
    limits[4] = std::numeric_limits<double>::infinity();   // one never reached costs no repair
    host::Progress progress;
    const LifeCycleCost l = life_cycle_cost(study, limits, progress);
    EXPECT_EQ(l.samples, limits.size() - 1);
    double repairs = 0.0;
    for (const double t : limits)
        if (!std::isnan(t))
            repairs += static_cast<double>(repair_years(c, t).size());
    repairs /= static_cast<double>(l.samples);
    EXPECT_NEAR(l.expected_repairs, repairs, 1e-12);
    EXPECT_NEAR(l.repair.mean, repairs * 100.0 * 0.1, 1e-9);
    EXPECT_EQ(l.initial.mean, 45.0);
    EXPECT_NEAR(l.total.mean, 45.0 + l.repair.mean, 1e-9);
    EXPECT_TRUE(std::isnan(l.totals[3]));
    EXPECT_EQ(l.totals[4], 45.0);
    // What falls due year by year adds up to the expected total.
    EXPECT_NEAR(l.years.back().cumulative, l.total.mean, 1e-9);
    EXPECT_LE(l.q05, l.q50);
    EXPECT_LE(l.q50, l.q95);
}

// The costs report each block of samples as they go: a cancel (Ctrl-C in
// Python, the workbench's Cancel) stops them there, not at their end.
TEST(LifeCycleCost, StopsWhereItIsCancelled)
{
    Study study;
    study.costs = costs_of(0.03, 0.0);
    const std::vector<double> limits(100000, 50.0);
    host::Progress going;
    going.phase("costs", limits.size());
    EXPECT_EQ(life_cycle_cost(study, limits, going).samples, limits.size());
    host::Progress cancelled;
    cancelled.phase("costs", limits.size());
    cancelled.cancel();
    EXPECT_THROW(life_cycle_cost(study, limits, cancelled), host::Cancelled);
}

}  // namespace
}  // namespace dur::host
