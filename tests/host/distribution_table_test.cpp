// Every kind of the distributions' table against itself: its quantile, its
// distribution and survival functions and its density must describe one
// distribution. A kind added to the table without a row here fails.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "probability/distribution.h"
#include "probability/distribution_fit.h"

namespace dur::test {
namespace {

using host::Distribution;

// Parameters of each kind, in the body of what engineers give: a skewed
// lognormal and Weibull, a beta and a truncated normal that are not
// symmetric, a window of a normal in its upper tail.
const std::map<std::string, host::DistributionParameters> parameters_of_kind = {
    {"normal", {{"mean", 50}, {"sd", 8}}},
    {"lognormal", {{"mean", 3}, {"sd", 2.5}}},
    {"uniform", {{"min", 2}, {"max", 6}}},
    {"truncated_normal", {{"mean", 0.6}, {"sd", 0.15}, {"min", 0.2}, {"max", 1.2}}},
    {"gumbel", {{"mean", 10}, {"sd", 2}}},
    {"weibull", {{"mean", 5}, {"sd", 3}}},
    {"beta", {{"mean", 75}, {"sd", 6}, {"min", 40}, {"max", 100}}},
    {"triangular", {{"min", 1}, {"mode", 2}, {"max", 6}}},
    {"weibull_max", {{"mean", 80}, {"sd", 6}, {"max", 100}}},
    {"gumbel_min", {{"mean", 10}, {"sd", 2}}},
};

// The upper-tail window of a truncated normal takes the other branch of
// its formulas.
const host::DistributionParameters upper_window = {{"mean", 0}, {"sd", 1}, {"min", 3}, {"max", 9}};

struct NamedDistribution {
    std::string name;
    Distribution d;
};

std::vector<NamedDistribution> every_kind()
{
    std::vector<NamedDistribution> all;
    for (const Distribution::Kind& kind : Distribution::kinds()) {
        const auto it = parameters_of_kind.find(kind.name);
        if (it == parameters_of_kind.end()) {
            ADD_FAILURE() << kind.name << ": a kind of the table with no parameters in this test";
            continue;
        }
        all.push_back({kind.name, Distribution::make(kind.name, it->second)});
    }
    all.push_back({"truncated_normal in its upper tail", Distribution::make("truncated_normal", upper_window)});
    return all;
}

double moved(double x, int ulps)
{
    const double towards = ulps < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (int k = 0; k < std::abs(ulps); ++k)
        x = std::nextafter(x, towards);
    return x;
}

constexpr double relative = 1e-9;
// A window of a normal that ends where the parent's tail still holds 3e-5
// (the truncated normal here) has its last probabilities to about 7e-21
// absolute: 64 ulps of x are what its survival function resolves there.
// Elsewhere the relative 1e-9 is the wider of the two.
constexpr int slack_ulps = 64;

// x is the value of cumulative probability u, to the precision that the
// doubles around x allow: F some ulps below x is at most u, F some ulps
// above it at least u, both to a relative 1e-9 of u (not of 1).
::testing::AssertionResult places_lower(const Distribution& d, double x, double u)
{
    const double below = d.cdf(moved(x, -slack_ulps)), above = d.cdf(moved(x, slack_ulps));
    if (below <= u * (1 + relative) && above >= u * (1 - relative))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "quantile(" << u << ") = " << x << " but cdf there is [" << below << ", "
                                         << above << "]";
}

// The same of the upper tail: x is exceeded with probability q.
::testing::AssertionResult places_upper(const Distribution& d, double x, double q)
{
    const double below = d.survival(moved(x, -slack_ulps)), above = d.survival(moved(x, slack_ulps));
    if (below >= q * (1 - relative) && above <= q * (1 + relative))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "quantile_above(" << q << ") = " << x << " but survival there is ["
                                         << above << ", " << below << "]";
}

TEST(DistributionTable, EveryKindHasOneRowAndItsParametersOnce)
{
    std::map<std::string, int> seen;
    for (const Distribution::Kind& kind : Distribution::kinds()) {
        ++seen[kind.name];
        EXPECT_NE(kind.make, nullptr) << kind.name;
        EXPECT_FALSE(kind.parameters.empty()) << kind.name;
        EXPECT_EQ(Distribution::find_kind(kind.name), &kind);
    }
    for (const auto& [name, count] : seen)
        EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(seen.size(), parameters_of_kind.size()) << "a row of this test names no kind of the table";
}

// cdf(quantile(u)) = u from the far lower tail that sampling reaches
// (1e-300) through the body, and survival(quantile_above(q)) = q into the
// far upper tail, where 1 - q would have rounded to 1.
TEST(DistributionTable, QuantilesInvertTheDistributionFunctionInBothTails)
{
    const double probabilities[] = {1e-300, 1e-100, 1e-30, 1e-12, 1e-3, 0.1, 0.3, 0.5, 0.7, 0.9};
    for (const NamedDistribution& k : every_kind()) {
        SCOPED_TRACE(k.name);
        for (double p : probabilities) {
            const double low = k.d.quantile(p), high = k.d.quantile_above(p);
            ASSERT_TRUE(std::isfinite(low)) << p;
            ASSERT_TRUE(std::isfinite(high)) << p;
            EXPECT_TRUE(places_lower(k.d, low, p));
            EXPECT_TRUE(places_upper(k.d, high, p));
        }
    }
}

// In the body, where 1 - q is exact enough, the upper quantile is the
// quantile of 1 - q, and the two functions add to one.
TEST(DistributionTable, UpperQuantileIsTheQuantileOfTheComplementInTheBody)
{
    for (const NamedDistribution& k : every_kind()) {
        SCOPED_TRACE(k.name);
        const double spread = k.d.quantile(0.75) - k.d.quantile(0.25);
        for (double q : {0.02, 0.1, 0.25, 0.5, 0.75, 0.9, 0.98}) {
            EXPECT_NEAR(k.d.quantile_above(q), k.d.quantile(1.0 - q), 1e-9 * spread) << q;
            const double x = k.d.quantile(q);
            EXPECT_NEAR(k.d.cdf(x) + k.d.survival(x), 1.0, 1e-15) << q;
        }
    }
}

// The density is the derivative of the distribution function: a central
// difference of the cdf with a step of 1e-5 of the interquartile range,
// whose truncation error (h^2 f''/6) and rounding error (eps / h) both stay
// below 1e-8 of the density here.
TEST(DistributionTable, DensityIsTheDerivativeOfTheDistributionFunction)
{
    for (const NamedDistribution& k : every_kind()) {
        SCOPED_TRACE(k.name);
        const double h = 1e-5 * (k.d.quantile(0.75) - k.d.quantile(0.25));
        for (double u : {0.05, 0.25, 0.5, 0.75, 0.95}) {
            const double x = k.d.quantile(u);
            const double slope = (k.d.cdf(x + h) - k.d.cdf(x - h)) / (2.0 * h);
            EXPECT_GT(k.d.density(x), 0.0) << u;
            EXPECT_NEAR(k.d.density(x), slope, 1e-6 * slope) << u;
        }
    }
}

// Outside its support a kind has no density and its functions are 0 and 1.
TEST(DistributionTable, NothingLiesOutsideTheSupport)
{
    for (const NamedDistribution& k : every_kind()) {
        SCOPED_TRACE(k.name);
        const double bottom = k.d.quantile(1e-300), top = k.d.quantile_above(1e-300);
        const double spread = top - bottom;
        for (double x : {bottom - spread, top + spread}) {
            const bool below = x < bottom;
            if ((below ? k.d.cdf(x) : k.d.survival(x)) > 1e-280)
                continue;  // unbounded on that side: x is not outside
            EXPECT_EQ(k.d.density(x), 0.0) << x;
            EXPECT_EQ(below ? k.d.survival(x) : k.d.cdf(x), 1.0) << x;
        }
    }
}

// A missing parameter or one of another kind is refused, naming it, for
// every kind alike.
TEST(DistributionTable, EveryKindRefusesAMissingOrForeignParameter)
{
    for (const Distribution::Kind& kind : Distribution::kinds()) {
        SCOPED_TRACE(kind.name);
        const host::DistributionParameters& given = parameters_of_kind.at(kind.name);
        for (const char* name : kind.parameters) {
            host::DistributionParameters missing = given;
            missing.erase(name);
            try {
                Distribution::make(kind.name, missing);
                ADD_FAILURE() << "made without " << name;
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find(std::string(kind.name) + " needs " + name), std::string::npos)
                    << e.what();
            }
        }
        host::DistributionParameters foreign = given;
        foreign["shape"] = 2.0;
        EXPECT_THROW(Distribution::make(kind.name, foreign), std::invalid_argument);
    }
}

// The kinds `best` tries are those with an estimator, in the table's order.
TEST(DistributionTable, FittableKindsAreThoseWithAnEstimator)
{
    std::vector<std::string> expected;
    for (const Distribution::Kind& kind : Distribution::kinds())
        if (kind.fit != nullptr)
            expected.emplace_back(kind.name);
    EXPECT_EQ(host::fittable_kinds(), expected);
    EXPECT_EQ(expected, (std::vector<std::string>{"normal", "lognormal", "uniform", "gumbel", "weibull", "gumbel_min"}));
}

}  // namespace
}  // namespace dur::test
