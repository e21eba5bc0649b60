// Subset simulation against published probabilities: a linear limit state
// at beta = 4.5 and the four-branch series system, over 30 seeds each;
// its coefficient of variation against the spread it reports; and on a
// study, beside FORM and on a time grid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/math/distributions/normal.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "published_check.h"
#include "reliability/subset_simulation.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

using nlohmann::json;

double standard_normal_cdf(double x) { return boost::math::cdf(boost::math::normal_distribution<double>(), x); }

struct Spread {
    double mean_pf = 0.0;
    double sd_pf = 0.0;
    double mean_reported_cov = 0.0;  // along the lineages
    double mean_independent_cov = 0.0;
    double mean_correlated_cov = 0.0;
    double mean_calls = 0.0;
};

Spread over_seeds(const host::StandardLimitState& g, std::size_t dimension, int seeds, double p0 = 0.1,
                  std::size_t samples = 2000)
{
    std::vector<double> pf;
    Spread s;
    for (int seed = 1; seed <= seeds; ++seed) {
        host::SubsetOptions o;
        o.seed = static_cast<std::uint64_t>(seed);
        o.threads = 2;
        o.p0 = p0;
        o.samples = samples;
        const host::SubsetResult r = host::subset_simulation(g, dimension, o);
        EXPECT_TRUE(r.finished) << r.stopped_because;
        pf.push_back(r.pf);
        s.mean_reported_cov += r.cov / seeds;
        s.mean_independent_cov += r.cov_independent / seeds;
        s.mean_correlated_cov += r.cov_correlated / seeds;
        s.mean_calls += static_cast<double>(r.calls) / seeds;
    }
    for (double p : pf)
        s.mean_pf += p / seeds;
    for (double p : pf)
        s.sd_pf += (p - s.mean_pf) * (p - s.mean_pf) / (seeds - 1);
    s.sd_pf = std::sqrt(s.sd_pf);
    return s;
}

// The mean over 30 seeds within the larger of 15 % and four standard
// errors of that mean; the reported CoV within 0.7 to 1.4 times the spread
// observed over the 30 seeds (whose own scatter is 13 %).
void expect_spread_near(const Spread& s, double published, const std::string& source, const std::string& what)
{
    const double standard_error = s.sd_pf / std::sqrt(30.0);
    expect_published(source, what + ", mean Pf of subset simulation over 30 seeds", published, s.mean_pf,
                     std::max(0.15 * published, 4.0 * standard_error));
    const double observed_cov = s.sd_pf / s.mean_pf;
    char mean[32];
    std::snprintf(mean, sizeof mean, "%.4g", s.mean_pf);
    ::testing::Test::RecordProperty("mean_pf", mean);
    ::testing::Test::RecordProperty("observed_cov", std::to_string(observed_cov));
    ::testing::Test::RecordProperty("reported_cov", std::to_string(s.mean_reported_cov));
    ::testing::Test::RecordProperty("mean_calls", std::to_string(s.mean_calls));
    EXPECT_GT(s.mean_reported_cov, 0.7 * observed_cov) << "observed " << observed_cov;
    EXPECT_LT(s.mean_reported_cov, 1.4 * observed_cov) << "observed " << observed_cov;
}

// Across p0 and limit states the reported CoV is the spread observed over
// 200 seeds (whose own scatter is 5 %), within 0.7 to 1.4 times it: the
// sum of squares of the levels' CoVs read 0.13 for an observed 0.32 at
// p0 = 0.5, their sum 0.48 for 0.31 at p0 = 0.1; the lineages' jackknife
// reads 0.30 and 0.31. A linear case, g = 3.2 - (u1 + u2) / sqrt(2), Pf =
// Phi(-3.2) = 6.87e-4, and a chi-square one, g = 15 - |u|^2 in three
// dimensions, Pf = P(chi2(3) > 15) = 2 Phi(-sqrt(15)) + sqrt(30 / pi)
// exp(-7.5) = 1.8166e-3 (the chi-square law of three degrees of freedom in
// closed form), 1 000 samples a level.
TEST(Subset, TheReportedCovIsTheSpreadAtEveryP0)
{
    struct Case {
        const char* name;
        host::StandardLimitState g;
        std::size_t dimension;
        double pf;
    };
    const Case cases[] = {
        {"linear", [](const std::vector<double>& u) { return 3.2 - (u[0] + u[1]) / std::sqrt(2.0); }, 2,
         standard_normal_cdf(-3.2)},
        {"chi-square", [](const std::vector<double>& u) { return 15.0 - (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]); },
         3, 1.8166e-3},
    };
    for (const Case& c : cases)
        for (const double p0 : {0.1, 0.2, 0.5}) {
            SCOPED_TRACE(std::string(c.name) + " at p0 = " + std::to_string(p0));
            const Spread s = over_seeds(c.g, c.dimension, 200, p0, 1000);
            const double observed_cov = s.sd_pf / s.mean_pf;
            EXPECT_GT(s.mean_reported_cov, 0.7 * observed_cov) << "observed " << observed_cov;
            EXPECT_LT(s.mean_reported_cov, 1.4 * observed_cov) << "observed " << observed_cov;
            // The levels' bounds hold it between them.
            EXPECT_LT(s.mean_independent_cov, s.mean_reported_cov);
            EXPECT_GT(s.mean_correlated_cov, s.mean_reported_cov);
            EXPECT_NEAR(s.mean_pf, c.pf, 0.1 * c.pf);
        }
}

// g = 4.5 - (u1 + u2) / sqrt(2): beta = 4.5 exactly, Pf = Phi(-4.5) =
// 3.398e-6; at 2 000 samples a level in at most 20 000 calls.
TEST(Subset, LinearLimitStateAtBeta45)
{
    const host::StandardLimitState g = [](const std::vector<double>& u) {
        return 4.5 - (u[0] + u[1]) / std::sqrt(2.0);
    };
    const Spread s = over_seeds(g, 2, 30);
    expect_spread_near(s, standard_normal_cdf(-4.5), "a linear limit state in standard normals (closed form)",
                       "Pf = Phi(-4.5)");
    EXPECT_LE(s.mean_calls, 20000.0);
}

// The four-branch series system of two standard normals, Pf = 2.2228e-3
// (as published in the benchmark collections: Schueremans and Van Gemert
// 2005, Structural Safety 27, 246-261; Echard et al. 2011, Structural
// Safety 33, 145-154, table 1, 10^6 Monte Carlo samples: 4.416e-3 for k = 6,
// 2.2228e-3 for k = 7/sqrt(2) as here).
TEST(Subset, FourBranchSeriesSystem)
{
    const host::StandardLimitState g = [](const std::vector<double>& u) {
        const double d = u[0] - u[1];
        const double s = (u[0] + u[1]) / std::sqrt(2.0);
        const double k = 7.0 / std::sqrt(2.0);
        return std::min(std::min(3.0 + 0.1 * d * d - s, 3.0 + 0.1 * d * d + s), std::min(d + k, -d + k));
    };
    expect_spread_near(over_seeds(g, 2, 30), 2.2228e-3,
                       "four-branch series system (Echard et al. 2011, Structural Safety 33, table 1)",
                       "Pf of the four-branch system, k = 7/sqrt(2)");
}

// The same seed gives the same bits on one thread and on two; a run that
// cannot reach failure within its levels says so and gives no Pf.
TEST(Subset, ThreadsDoNotChangeTheBitsAndAnUnreachedFailureIsNoPf)
{
    const host::StandardLimitState g = [](const std::vector<double>& u) { return 4.0 - u[0]; };
    host::SubsetOptions o;
    o.seed = 9;
    o.threads = 1;
    const host::SubsetResult one = host::subset_simulation(g, 3, o);
    o.threads = 2;
    const host::SubsetResult two = host::subset_simulation(g, 3, o);
    EXPECT_EQ(one.pf, two.pf);
    EXPECT_EQ(one.cov, two.cov);
    EXPECT_EQ(one.calls, two.calls);
    o.max_levels = 2;
    const host::SubsetResult cut = host::subset_simulation(g, 3, o);
    EXPECT_FALSE(cut.finished);
    EXPECT_TRUE(std::isnan(cut.pf));
    EXPECT_NE(cut.stopped_because.find("within 2 levels"), std::string::npos) << cut.stopped_because;
    // g that never falls below 1: the thresholds stall.
    const host::SubsetResult stalled =
        host::subset_simulation([](const std::vector<double>& u) { return 1.0 + std::exp(-u[0] * u[0]); }, 1, o);
    EXPECT_FALSE(stalled.finished);
}

// On a study: FORM and subset simulation agree on a linear limit state;
// an unreached failure is null with a warning; on a time grid each time's
// Pf is the closed form's within the reported CoV.
TEST(Subset, OnAStudy)
{
    ScratchDir scratch;
    const std::string linear = "samples = 100\nseed = 3\n[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS
                               "\"\nexport = \"cover_margin\"\ninputs = [\"r\", \"s\"]\nresult = \"limit_state\"\n"
                               "[inputs]\nr = { dist = \"normal\", mean = 10, sd = 1 }\n"
                               "s = { dist = \"normal\", mean = 6, sd = 1 }\n";
    write_text("s.toml", "analysis = [\"form\", \"subset\"]\n" + linear);
    RunResult r = run_durhost({"study", "s.toml", "-o", "a", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    json summary = json::parse(read_file("a/summary.json"));
    const double form_pf = summary["form"][0]["Pf"].get<double>();
    const json& subset = summary["subset"];
    EXPECT_TRUE(subset["finished"].get<bool>());
    EXPECT_NEAR(subset["Pf"].get<double>(), form_pf, 4.0 * subset["cov"].get<double>() * form_pf);
    EXPECT_NEAR(form_pf, standard_normal_cdf(-4.0 / std::sqrt(2.0)), 1e-9);

    write_text("s.toml", "analysis = [\"subset\"]\nsubset_max_levels = 1\n" + linear);
    r = run_durhost({"study", "s.toml", "-o", "b", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    summary = json::parse(read_file("b/summary.json"));
    EXPECT_TRUE(summary["subset"]["Pf"].is_null());
    EXPECT_NE(summary["subset"]["warning"].get<std::string>().find("within 1 levels"), std::string::npos);

    // T ~ N(50, 10): Pf(t) = Phi((t - 50) / 10), down to Phi(-5) at t = 0.
    write_text("s.toml", "samples = 100\nseed = 4\nanalysis = [\"subset\"]\ntime = { start = 0, end = 100, step = 25 }\n"
                         "[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS "\"\nexport = \"initiation_at\"\n"
                         "inputs = [\"T\"]\nresult = \"time\"\n[inputs]\nT = { dist = \"normal\", mean = 50, sd = 10 }\n");
    r = run_durhost({"study", "s.toml", "-o", "c", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    summary = json::parse(read_file("c/summary.json"));
    ASSERT_EQ(summary["subset"].size(), 5u);
    for (const json& at : summary["subset"]) {
        const double t = at["t_years"].get<double>();
        SCOPED_TRACE(t);
        ASSERT_TRUE(at["finished"].get<bool>());
        const double exact = standard_normal_cdf((t - 50.0) / 10.0);
        // Ended at the first level, it is plain Monte Carlo of 2 000
        // samples, whose CoV is 0 where every sample failed.
        const double binomial = at["levels"].size() == 1 ? 4.0 * std::sqrt(exact * (1.0 - exact) / 2000.0) : 0.0;
        EXPECT_NEAR(at["Pf"].get<double>(), exact, std::max(4.0 * at["cov"].get<double>() * exact, binomial));
        if (t == 0.0) {
            EXPECT_GE(at["levels"].size(), 5u) << "Phi(-5) is five or more levels of 0.1 down";
        }
    }
    const std::string curve = read_file("c/curve.csv");
    EXPECT_NE(curve.find("beta_subset"), std::string::npos);
}

}  // namespace
}  // namespace dur::test
