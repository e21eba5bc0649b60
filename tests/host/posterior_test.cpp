// Posterior sampling by tempering against the conjugate normal: a depth
// k sqrt(t) with k normal and measured depths with normal errors has a
// normal posterior of k and a marginal likelihood in closed form.
#include <cmath>
#include <string>
#include <vector>

#include <boost/math/distributions/normal.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "published_check.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

using nlohmann::json;

// The prior of k, the measurement error, the cover and the value of k the
// readings come from (1.5 prior sd below the mean: the survey disagrees).
constexpr double prior_mean = 4.0;
constexpr double prior_sd = 1.0;
constexpr double error_sd = 1.0;
constexpr double cover = 20.0;
constexpr double true_k = 2.5;

struct Readings {
    std::vector<double> ages;
    std::vector<double> depths;
};

// n readings at 16 and 36 years, with errors that are fixed, not drawn.
Readings readings(int n)
{
    Readings r;
    for (int i = 0; i < n; ++i) {
        const double age = i % 2 == 0 ? 16.0 : 36.0;
        r.ages.push_back(age);
        r.depths.push_back(true_k * std::sqrt(age) + error_sd * 1.2 * std::sin(2.3 * i));
    }
    return r;
}

// The conjugate normal (Gelman et al., Bayesian Data Analysis, 3rd ed.,
// 2.5): with a_i = sqrt(t_i), k | d is normal with precision
// 1/s0^2 + sum a_i^2 / e^2 and mean (m0/s0^2 + sum a_i d_i / e^2) /
// precision. The readings are jointly normal, d ~ N(m0 a, e^2 I + s0^2 a a'),
// whose log density is taken with the matrix determinant lemma and the
// Sherman-Morrison inverse.
struct ClosedForm {
    double mean;
    double sd;
    double log_evidence;
};

ClosedForm closed_form(const Readings& r)
{
    const double e2 = error_sd * error_sd, s2 = prior_sd * prior_sd;
    double aa = 0.0, ad = 0.0, rr = 0.0, ar = 0.0;
    for (std::size_t i = 0; i < r.ages.size(); ++i) {
        const double a = std::sqrt(r.ages[i]);
        const double residual = r.depths[i] - prior_mean * a;
        aa += a * a;
        ad += a * r.depths[i];
        rr += residual * residual;
        ar += a * residual;
    }
    const double precision = 1.0 / s2 + aa / e2;
    const double n = static_cast<double>(r.ages.size());
    const double lemma = 1.0 + s2 * aa / e2;
    const double pi = 3.141592653589793;
    const double quadratic = rr / e2 - (s2 / (e2 * e2)) * ar * ar / lemma;
    return {(prior_mean / s2 + ad / e2) / precision, 1.0 / std::sqrt(precision),
            -0.5 * n * std::log(2.0 * pi * e2) - 0.5 * std::log(lemma) - 0.5 * quadratic};
}

const char* const conjugate_source = "conjugate normal (Gelman et al., Bayesian Data Analysis, 3rd ed., 2.5)";

// P(k sqrt(t) >= cover) under the closed-form posterior.
double closed_pf(const ClosedForm& c, double t)
{
    const boost::math::normal_distribution<double> k(c.mean, c.sd);
    return boost::math::cdf(boost::math::complement(k, cover / std::sqrt(t)));
}

std::string study_text(const std::string& updating, int samples)
{
    return "samples = " + std::to_string(samples) + "\nseed = 11\ntime = { start = 0, end = 80, step = 1 }\n" +
           "evidence_file = \"depths.csv\"\nevidence_sd = " + std::to_string(error_sd) + "\n" +
           (updating.empty() ? "" : "updating = \"" + updating + "\"\n") +
           "[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS "\"\nexport = \"root_time_depth\"\n"
           "inputs = [\"k\", \"t\", \"cover\"]\nresult = \"depth\"\ncover = \"cover\"\ntime = \"t\"\n"
           "[inputs]\nk = { dist = \"normal\", mean = 4, sd = 1 }\ncover = 20\n";
}

json run(const std::string& updating, int samples, const std::string& threads = "2")
{
    write_text("s.toml", study_text(updating, samples));
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--threads", threads, "--quiet"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return json::parse(read_file("out/summary.json"))["updated"];
}

void write_readings(const Readings& r)
{
    std::string csv = "age,value\n";
    for (std::size_t i = 0; i < r.ages.size(); ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "%.17g,%.17g\n", r.ages[i], r.depths[i]);
        csv += row;
    }
    write_text("depths.csv", csv);
}

// Pf at t from the updated curve.
double updated_pf(const json& updated, double t)
{
    for (const json& point : updated["curve"])
        if (point["t_years"].get<double>() == t)
            return point["Pf"].get<double>();
    return -1.0;
}

struct ConjugateCase {
    int readings;
    const char* updating;  // "" for the default, auto
    const char* method;    // the one that must run
};

TEST(PosteriorSampling, MatchesTheConjugateNormal)
{
    // At 5 readings weighting still holds; by 50 the prior samples keep too
    // few, and auto samples the posterior.
    const ConjugateCase cases[] = {{5, "posterior", "posterior"}, {50, "", "posterior"}, {200, "", "posterior"}};
    for (const ConjugateCase& c : cases) {
        SCOPED_TRACE(c.readings);
        ScratchDir scratch;
        const Readings r = readings(c.readings);
        write_readings(r);
        const ClosedForm exact = closed_form(r);
        const json updated = run(c.updating, 20000);
        ASSERT_EQ(updated["method"], c.method);
        ASSERT_FALSE(updated["collapsed"].get<bool>());
        const json& k = updated["inputs"]["k"];
        const std::string n = std::to_string(c.readings) + " readings, posterior sampling";
        expect_published(conjugate_source, "posterior mean of k, " + n, exact.mean, k["mean"].get<double>(),
                         0.01 * exact.mean);
        expect_published(conjugate_source, "posterior sd of k, " + n, exact.sd, k["sd"].get<double>(),
                         0.05 * exact.sd);
        expect_published(conjugate_source, "log marginal likelihood, " + n, exact.log_evidence,
                         updated["log_evidence"].get<double>(), 0.05);
        EXPECT_EQ(updated["posterior"]["stages"].back()["exponent"], 1.0);
        // Two times about where the posterior crosses the cover; the band
        // allows for the chains' correlation (a quarter of the particles
        // taken as independent).
        for (const double t : {60.0, 66.0}) {
            const double p = closed_pf(exact, t);
            const double band = 3.0 * std::sqrt(p * (1.0 - p) / (20000.0 / 4.0)) + 1e-3;
            expect_published(conjugate_source, "updated Pf at " + std::to_string(static_cast<int>(t)) + " years, " + n,
                             p, updated_pf(updated, t), band);
        }
    }
}

// Where weighting holds (5 readings, which leave about 9 % of the prior
// samples effective), it agrees with the closed form too.
TEST(PosteriorSampling, WeightingAgreesWhereItHolds)
{
    ScratchDir scratch;
    const Readings r = readings(5);
    write_readings(r);
    const ClosedForm exact = closed_form(r);
    const json weighted = run("weighting", 100000);
    ASSERT_EQ(weighted["method"], "weighting");
    EXPECT_GT(weighted["effective_samples"].get<double>(), 4000.0);
    expect_published(conjugate_source, "posterior mean of k, 5 readings, weighting", exact.mean,
                     weighted["inputs"]["k"]["mean"].get<double>(), 0.01 * exact.mean);
    expect_published(conjugate_source, "posterior sd of k, 5 readings, weighting", exact.sd,
                     weighted["inputs"]["k"]["sd"].get<double>(), 0.05 * exact.sd);
    expect_published(conjugate_source, "log marginal likelihood, 5 readings, weighting", exact.log_evidence,
                     weighted["log_evidence"].get<double>(), 0.05);
    EXPECT_FALSE(weighted.contains("posterior"));
}

// The same study, seed and thread count give the same bits; another thread
// count too, since every particle draws from its own stream.
TEST(PosteriorSampling, TheSameBitsForAnyThreadCount)
{
    ScratchDir scratch;
    write_readings(readings(50));
    const json one = run("", 5000, "1");
    const std::string curve = read_file("out/curve.csv");
    const json two = run("", 5000, "2");
    ASSERT_EQ(one["method"], "posterior");
    EXPECT_EQ(one, two);
    EXPECT_EQ(read_file("out/curve.csv"), curve);
}

// Inspections that found no corrosion, or an imperfect indication of it,
// sampled as a posterior: the same identities as weighting gives exactly,
// within the band of the particles. T is normal(50, 10); no corrosion at 40
// gives Pf(t | T > 40) = (Phi((t - 50)/10) - Phi(-1)) / (1 - Phi(-1)); an
// indication (pod 0.8, false calls 0.1) where the prior Pf is 0.01 gives
// 0.0748 (Bayes' rule).
TEST(PosteriorSampling, InspectionsKeepTheirIdentities)
{
    const boost::math::normal_distribution<double> t_prior(50.0, 10.0);
    struct Case {
        const char* name;
        std::string evidence;
        double t;
        double expected;
    };
    const double p40 = boost::math::cdf(t_prior, 40.0);
    const double at = 26.736521;  // the 1 % quantile of T
    const Case cases[] = {
        {"no initiation, t = 50", "[[evidence]]\nkind = \"no_initiation\"\nage = 40\n", 50.0,
         (0.5 - p40) / (1.0 - p40)},
        {"no initiation, t = 60", "[[evidence]]\nkind = \"no_initiation\"\nage = 40\n", 60.0,
         (boost::math::cdf(t_prior, 60.0) - p40) / (1.0 - p40)},
        {"no initiation, before it", "[[evidence]]\nkind = \"no_initiation\"\nage = 40\n", 30.0, 0.0},
        {"an indication", "[[evidence]]\nkind = \"indication\"\nage = 26.736521\npod = 0.8\nfalse_call = 0.1\n",
         at, 0.8 * 0.01 / (0.8 * 0.01 + 0.1 * 0.99)},
    };
    constexpr double particles = 20000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        char grid[96];
        // The grid reaches past the inspection at 40.
        std::snprintf(grid, sizeof grid, "time = { start = %.17g, end = %.17g, step = 40 }\n", c.t, c.t + 40.0);
        write_text("s.toml", "samples = 20000\nseed = 4\nupdating = \"posterior\"\n" + std::string(grid) +
                                 "[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS "\"\nexport = \"initiation_at\"\n"
                                 "inputs = [\"T\"]\nresult = \"time\"\n[inputs]\n"
                                 "T = { dist = \"normal\", mean = 50, sd = 10 }\n" + c.evidence);
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--quiet"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const json updated = json::parse(read_file("out/summary.json"))["updated"];
        ASSERT_EQ(updated["method"], "posterior");
        const double pf = updated["curve"][0]["Pf"];
        const double band = 3.0 * std::sqrt(c.expected * (1.0 - c.expected) / (particles / 4.0)) + 1e-3;
        expect_published("Bayes' rule on T normal (50, 10)", std::string("updated Pf, ") + c.name + ", posterior sampling",
                         c.expected, pf, band);
    }
}

// Evidence that no sample explains has no marginal likelihood to compare:
// no corrosion at 85 years where T, uniform on 40 to 60, has started by
// then in every sample. Its log evidence is -inf (null), under weighting,
// under posterior sampling and under auto (weighting, then the posterior),
// and compare ranks the study last with a Bayes factor of 0, below one
// whose T can exceed 85.
TEST(PosteriorSampling, EvidenceThatRulesOutEverySampleHasNoLogEvidence)
{
    auto study = [](const char* updating, const char* t_max) {
        return "samples = 4000\nseed = 3\nupdating = \"" + std::string(updating) +
               "\"\ntime = { start = 0, end = 100, step = 10 }\n[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS
               "\"\nexport = \"initiation_at\"\ninputs = [\"T\"]\nresult = \"time\"\n[inputs]\n"
               "T = { dist = \"uniform\", min = 40, max = " + std::string(t_max) +
               " }\n[[evidence]]\nkind = \"no_initiation\"\nage = 85\n";
    };
    for (const char* updating : {"weighting", "posterior", "auto"}) {
        SCOPED_TRACE(updating);
        ScratchDir scratch;
        write_text("ruled_out.toml", study(updating, "60"));
        write_text("explains.toml", study(updating, "120"));
        const RunResult r = run_durhost({"compare", "ruled_out.toml", "explains.toml", "-o", "out", "--quiet"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const json own = json::parse(read_file("out/1-ruled_out/summary.json"))["updated"];
        EXPECT_TRUE(own["log_evidence"].is_null()) << own["log_evidence"];
        EXPECT_TRUE(own["collapsed"].get<bool>());
        const json ranked = json::parse(read_file("out/compare.json"))["studies"];
        ASSERT_EQ(ranked.size(), 2u);
        EXPECT_EQ(ranked[0]["study"], "explains.toml");
        EXPECT_EQ(ranked[0]["bayes_factor_to_best"], 1.0);
        EXPECT_EQ(ranked[1]["study"], "ruled_out.toml");
        EXPECT_TRUE(ranked[1]["log_evidence"].is_null());
        EXPECT_EQ(ranked[1]["bayes_factor_to_best"], 0.0);
    }
}

// Evidence that a handful of the prior particles explain: no corrosion at
// 85 years where T is normal(50, 10), P(T > 85) = 2.3e-4, so 4 000
// particles hold one to three survivors (seeds 2, 7, 12). Resampled onto
// them, the particles' spread is 0 and no move spreads them: the posterior
// sd of T came out 0.0005 (exactly 2.56, Johnson, Kotz and Balakrishnan,
// Continuous Univariate Distributions, 13.10.1) with Pf(120) = 1 as if
// valid. The updated results are withheld, saying why.
TEST(PosteriorSampling, TooFewDistinctParticlesAreWithheldNotReported)
{
    for (const char* seed : {"2", "7", "12"}) {
        SCOPED_TRACE(seed);
        ScratchDir scratch;
        write_text("s.toml", "samples = 4000\nseed = " + std::string(seed) +
                                 "\nupdating = \"posterior\"\ntime = { start = 0, end = 120, step = 10 }\n"
                                 "[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS "\"\nexport = \"initiation_at\"\n"
                                 "inputs = [\"T\"]\nresult = \"time\"\n[inputs]\n"
                                 "T = { dist = \"normal\", mean = 50, sd = 10 }\n"
                                 "[[evidence]]\nkind = \"no_initiation\"\nage = 85\n");
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const json updated = json::parse(read_file("out/summary.json"))["updated"];
        EXPECT_TRUE(updated["collapsed"].get<bool>());
        EXPECT_TRUE(updated["inputs"]["T"]["sd"].is_null());
        EXPECT_TRUE(updated["curve"].back()["Pf"].is_null());
        EXPECT_TRUE(updated["log_evidence"].is_null());
        EXPECT_NE(updated["warning"].get<std::string>().find("distinct particles of 4000, too few"),
                  std::string::npos)
            << updated["warning"];
        EXPECT_NE(r.output.find("distinct particles of 4000"), std::string::npos) << r.output;
    }
}

// The default particle count, the prior's samples up to 100 000, keeps the
// floor that posterior_samples has: 200 samples give 1 000 particles.
TEST(PosteriorSampling, TheDefaultParticlesKeepTheFloor)
{
    ScratchDir scratch;
    write_readings(readings(5));
    const json updated = run("posterior", 200);
    ASSERT_EQ(updated["method"], "posterior");
    EXPECT_EQ(updated["posterior"]["particles"], 1000);
}

// The keys that choose the method are checked at their line.
TEST(PosteriorSampling, BadKeysNameTheirLine)
{
    struct Bad {
        std::string settings;
        std::string expected;
    };
    const Bad cases[] = {
        {"updating = \"mcmc\"", "s.toml:1: updating must be \"auto\", \"weighting\" or \"posterior\""},
        {"posterior_samples = 10", "s.toml:1: posterior_samples must be a whole number, at least 1000"},
        {"posterior_samples = 2.5", "s.toml:1: posterior_samples must be a whole number"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.settings);
        ScratchDir scratch;
        write_readings(readings(5));
        write_text("s.toml", c.settings + "\n" + study_text("", 2000));
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    }
    ScratchDir scratch;
    std::string text = study_text("posterior", 2000);
    text.replace(text.find("evidence_file"), text.find("updating") - text.find("evidence_file"), "");
    write_text("s.toml", text);
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("s.toml:4: updating and posterior_samples apply to a study with evidence"),
              std::string::npos)
        << r.output;
}

}  // namespace
}  // namespace dur::test
