// Studies taken past depassivation: the curves against closed forms and
// an independent Monte Carlo, FORM on a linear case, evidence of what
// follows depassivation, and every analysis on a limit.
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "published_check.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

using nlohmann::json;

double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

const json& entry_at(const json& list, double t)
{
    for (const json& entry : list)
        if (entry["t_years"].get<double>() == t)
            return entry;
    throw std::runtime_error("no entry at t = " + std::to_string(t));
}

json study_summary(const std::string& name, const std::string& text)
{
    write_text(name + ".toml", text);
    const RunResult r = run_durhost({"study", name + ".toml", "-o", name});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return json::parse(read_file(name + "/summary.json"));
}

// The marine example, its [inputs] grown by `inputs` and a [propagation]
// table put before them.
std::string marine_with(const std::string& head, const std::string& propagation, const std::string& inputs)
{
    std::string text = read_file(std::string(DUR_EXAMPLES) + "/studies/marine_spray_chloride.toml");
    const std::string samples = "samples = 100000\n";
    text.replace(text.find(samples), samples.size(), head);
    const std::string table = "[inputs]\n";
    text.replace(text.find(table), table.size(), propagation + table + inputs);
    return text;
}

// An initiation time that is its own input, T: the textbook model.
std::string own_initiation(const std::string& head, const std::string& propagation, const std::string& inputs)
{
    return head + "\n[model]\nlibrary = \"" + textbook_models +
           "\"\nexport = \"initiation_at\"\ninputs = [\"T\"]\nresult = \"time\"\n" + propagation + "[inputs]\n" + inputs;
}

// A deterministic rate and P0 take P0/rate years to crack the cover: the
// cracking curve is the initiation curve moved by that many years, at
// every time of the grid (the same samples, since neither is random).
TEST(PropagationStudy, CrackingCurveIsTheInitiationCurveMoved)
{
    ScratchDir scratch;
    const std::string head = "samples = 20000\n";
    const json initiation = study_summary("initiation", marine_with(head, "", ""));
    const json cracking = study_summary(
        "cracking", marine_with(head, "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n", "p0 = 30\nrate = 10\n"));
    EXPECT_EQ(cracking["study"]["result"], "time to cracking");
    EXPECT_EQ(cracking["study"]["propagation"]["limit"], "cracking");
    const json& curve = cracking["curve"];
    ASSERT_EQ(curve.size(), 101u);
    for (const json& point : curve) {
        const double t = point["t_years"];
        SCOPED_TRACE(t);
        const double expected = t < 3.0 ? 0.0 : entry_at(initiation["curve"], t - 3.0)["Pf"].get<double>();
        EXPECT_EQ(point["Pf"].get<double>(), expected);
    }
}

// T ~ N(30, 5), a constant rate of 10 µm/year and P0 ~ N(40, 10): the time
// to cracking T + P0/10 is normal, of mean 34 and variance 25 + 1, and
// FORM's limit state t - T - P0/10 is linear, so FORM is exact: beta(t) =
// (34 - t)/√26, the design point T* = 30 + (t - 34) 25/26, P0* = 40 +
// (t - 34) 10/26 and the importances 25/26 and 1/26. The time to the
// limit is smooth across the initiation time, where the penetration has
// its kink: FORM starts at the means, on one side of t or the other.
TEST(PropagationStudy, FormOnALinearCaseInClosedForm)
{
    ScratchDir scratch;
    const json s = study_summary(
        "linear", own_initiation("samples = 200000\nanalysis = [\"sampling\", \"form\"]\n"
                                 "time = { start = 10, end = 50, step = 10 }",
                                 "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n",
                                 "T = { dist = \"normal\", mean = 30, sd = 5 }\nrate = 10\n"
                                 "p0 = { dist = \"normal\", mean = 40, sd = 10 }\n"));
    for (const double t : {10.0, 20.0, 30.0, 40.0, 50.0}) {
        SCOPED_TRACE(t);
        const double beta = (34.0 - t) / std::sqrt(26.0);
        const json& form = entry_at(s["form"], t);
        ASSERT_TRUE(form["converged"].get<bool>());
        expect_published("a linear limit state in normal inputs (closed form: beta = (34 - t) / sqrt(26))",
                         "FORM beta of cracking at " + std::to_string(static_cast<int>(t)) + " years", beta,
                         form["beta"].get<double>(), 1e-4);
        EXPECT_NEAR(form["design_point"]["T"].get<double>(), 30.0 + (t - 34.0) * 25.0 / 26.0, 1e-3);
        EXPECT_NEAR(form["design_point"]["p0"].get<double>(), 40.0 + (t - 34.0) * 10.0 / 26.0, 1e-3);
        EXPECT_NEAR(form["importance"]["T"].get<double>(), 25.0 / 26.0, 1e-6);
        EXPECT_NEAR(form["importance"]["p0"].get<double>(), 1.0 / 26.0, 1e-6);
        // Sampling agrees within four of its standard errors.
        const double pf = phi(-beta);
        const double sampled = entry_at(s["curve"], t)["Pf"];
        EXPECT_NEAR(sampled, pf, 4.0 * std::sqrt(pf * (1.0 - pf) / 200000.0) + 1e-9);
    }
}

// A decaying, random rate: durhost's curve against a Monte Carlo of the
// same model written here from its definition (Vu and Stewart 2000: the
// rate during the first year, 0.85 rate tp^-0.29 after it), with draws of
// its own.
TEST(PropagationStudy, SamplingAgreesWithAnIndependentMonteCarlo)
{
    ScratchDir scratch;
    const std::size_t n = 100000;
    const json s = study_summary(
        "decaying", own_initiation("samples = 100000\nmethod = \"mc\"\ntime = { start = 20, end = 60, step = 10 }",
                                   "[propagation]\nlimit = \"cracking\"\nrate = \"decaying\"\n",
                                   "T = { dist = \"normal\", mean = 30, sd = 5 }\n"
                                   "rate = { dist = \"lognormal\", mean = 4, sd = 2 }\np0 = 40\n"));
    std::mt19937_64 random(20261214);
    std::normal_distribution<double> initiation(30.0, 5.0);
    const double sigma2 = std::log(1.0 + 0.25);
    std::lognormal_distribution<double> rate(std::log(4.0) - sigma2 / 2.0, std::sqrt(sigma2));
    const std::vector<double> times = {20, 30, 40, 50, 60};
    std::vector<double> failed(times.size(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double ti = initiation(random);
        const double r = rate(random);
        // The years to 40 µm: within the first year at r >= 40.
        const double years = 40.0 <= r ? 40.0 / r : std::pow(1.0 + (40.0 / r - 1.0) * 0.71 / 0.85, 1.0 / 0.71);
        for (std::size_t k = 0; k < times.size(); ++k)
            failed[k] += ti + years <= times[k] ? 1.0 : 0.0;
    }
    for (std::size_t k = 0; k < times.size(); ++k) {
        SCOPED_TRACE(times[k]);
        const double independent = failed[k] / static_cast<double>(n);
        const double sampled = entry_at(s["curve"], times[k])["Pf"];
        const double pooled = (independent + sampled) / 2.0;
        expect_independent("a Monte Carlo of the decaying rate written in the test (Vu and Stewart 2000)",
                           "Pf of cracking at " + std::to_string(static_cast<int>(times[k])) +
                               " years, T normal, rate lognormal",
                           independent, sampled,
                           4.0 * std::sqrt(2.0 * pooled * (1.0 - pooled) / static_cast<double>(n)) + 1e-9);
    }
}

// Evidence of what follows depassivation, on T ~ N(30, 5) with a rate of
// 10 µm/year and P0 = 20 µm (cracking 2 years after initiation):
// - no cracks at 25 years and cracks at 40 leave T in (23, 38]: the
//   updated Pf(t) is that of the normal truncated there, at T <= t - 2;
// - a loss of radius of 100 µm ± 10 at 40 years measures T as 30 ± 1: the
//   posterior of T is normal, of mean 30 and variance 1/(1/25 + 1) = 25/26.
TEST(PropagationStudy, EvidenceOfCracksAndOfSectionLoss)
{
    ScratchDir scratch;
    const std::string head = "samples = 200000\ntime = { start = 0, end = 60, step = 1 }";
    const std::string propagation = "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n";
    const std::string inputs = "T = { dist = \"normal\", mean = 30, sd = 5 }\nrate = 10\np0 = 20\n";
    const json cracks = study_summary(
        "cracks", own_initiation(head, propagation,
                                 inputs + "[[evidence]]\nkind = \"not_cracked\"\nage = 25\n"
                                          "[[evidence]]\nkind = \"cracked\"\nage = 40\n"));
    const double low = phi(-7.0 / 5.0), high = phi(8.0 / 5.0);
    for (const double t : {26.0, 30.0, 32.0, 36.0, 40.0}) {
        SCOPED_TRACE(t);
        const double expected = (phi((t - 2.0 - 30.0) / 5.0) - low) / (high - low);
        EXPECT_NEAR(entry_at(cracks["updated"]["curve"], t)["Pf"].get<double>(), expected, 0.01);
    }
    EXPECT_EQ(entry_at(cracks["updated"]["curve"], 25.0)["Pf"].get<double>(), 0.0);
    EXPECT_EQ(entry_at(cracks["updated"]["curve"], 40.0)["Pf"].get<double>(), 1.0);

    const json loss = study_summary(
        "loss", own_initiation(head, propagation,
                               inputs + "[[evidence]]\nkind = \"section_loss\"\nage = 40\nvalue = 100\nsd = 10\n"));
    EXPECT_NEAR(loss["updated"]["inputs"]["T"]["mean"].get<double>(), 30.0, 0.05);
    EXPECT_NEAR(loss["updated"]["inputs"]["T"]["sd"].get<double>(), std::sqrt(25.0 / 26.0), 0.05);
    for (const double t : {30.0, 32.0, 33.0}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(entry_at(loss["updated"]["curve"], t)["Pf"].get<double>(),
                    phi((t - 32.0) / std::sqrt(25.0 / 26.0)), 0.01);
    }
    // The same posterior sampled rather than weighed.
    const json sampled = study_summary(
        "sampled", own_initiation(head + "\nupdating = \"posterior\"\nposterior_samples = 20000", propagation,
                                  inputs + "[[evidence]]\nkind = \"section_loss\"\nage = 40\nvalue = 100\nsd = 10\n"));
    EXPECT_EQ(sampled["updated"]["method"], "posterior");
    EXPECT_NEAR(sampled["updated"]["inputs"]["T"]["mean"].get<double>(), 30.0, 0.05);
    EXPECT_NEAR(sampled["updated"]["inputs"]["T"]["sd"].get<double>(), std::sqrt(25.0 / 26.0), 0.05);
}

// Every analysis runs on a limit after depassivation: subset simulation
// agrees with sampling, Sobol indices share out the time to cracking among
// the initiation's inputs and the rate, and the design solves for a cover.
TEST(PropagationStudy, EveryAnalysisRunsOnALimit)
{
    ScratchDir scratch;
    const std::string propagation = "[propagation]\nlimit = \"crack_width\"\nrate = \"decaying\"\n";
    const std::string inputs = "rate = { dist = \"lognormal\", mean = 20, sd = 10 }\nbar = 16\n"
                               "crack_slope = 0.01\nw_lim = 0.3\n";
    const json s = study_summary(
        "all", marine_with("samples = 5000\nanalysis = [\"sampling\", \"form\", \"sorm\", \"importance\", \"subset\", "
                           "\"sobol\"]\nsobol_samples = 1000\nsubset_samples = 1000\n",
                           propagation, inputs));
    EXPECT_EQ(s["study"]["result"], "time to the limiting crack width");
    const double sampled = entry_at(s["curve"], 100.0)["Pf"];
    const double subset = entry_at(s["subset"], 100.0)["Pf"];
    EXPECT_NEAR(subset, sampled, 0.25 * sampled);
    const json& indices = s["sobol"]["result"]["indices"];
    double rate_total = -1.0, cover_total = -1.0;
    for (const json& index : indices) {
        if (index["inputs"] == json::array({"rate"}))
            rate_total = index["total"];
        if (index["inputs"] == json::array({"cover"}))
            cover_total = index["total"];
    }
    EXPECT_GT(rate_total, 0.0);
    EXPECT_GT(cover_total, rate_total);
    EXPECT_TRUE(entry_at(s["form"], 100.0)["converged"].get<bool>());
    EXPECT_TRUE(entry_at(s["form"], 100.0)["importance"].contains("rate"));

    write_text("design.toml", marine_with("samples = 5000\n", "[propagation]\nlimit = \"cracking\"\nrate = \"decaying\"\n",
                                          "rate = { dist = \"lognormal\", mean = 20, sd = 10 }\nbar = 16\n"));
    const RunResult d =
        run_durhost({"design", "design.toml", "--solve", "cover.mean", "--beta", "1.5", "--at", "50", "-o", "designed"});
    ASSERT_EQ(d.exit_code, 0) << d.output;
    const json design = json::parse(read_file("designed/design.json"));
    const json summary = json::parse(read_file("designed/summary.json"));
    EXPECT_GT(design["value"].get<double>(), 20.0);
    EXPECT_NEAR(entry_at(summary["curve"], 50.0)["beta"].get<double>(), 1.5, 0.05);
}

// An own model of the penetration, P = rate · tp, against the constant
// rate it repeats: the years to P0 it is searched for agree with the
// closed form's, so the curves agree; its input `rate` is the study's.
TEST(PropagationStudy, AnOwnModelOfThePenetration)
{
    ScratchDir scratch;
    const std::string head = "samples = 20000\ntime = { start = 0, end = 60, step = 1 }";
    const std::string inputs = "T = { dist = \"normal\", mean = 30, sd = 5 }\n"
                               "rate = { dist = \"lognormal\", mean = 8, sd = 3 }\np0 = 30\n";
    const json closed = study_summary(
        "closed", own_initiation(head, "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n", inputs));
    const json own = study_summary(
        "own", own_initiation(head,
                              "[propagation]\nlimit = \"cracking\"\n[propagation.model]\nlibrary = \"" +
                                  textbook_models +
                                  "\"\nexport = \"constant_penetration\"\ninputs = [\"rate\", \"tp\"]\ntime = \"tp\"\n",
                              inputs));
    EXPECT_EQ(own["study"]["propagation"]["rate"], "own model");
    for (std::size_t k = 0; k < closed["curve"].size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(own["curve"][k]["Pf"].get<double>(), closed["curve"][k]["Pf"].get<double>(), 1.0 / 20000.0);
    }
    EXPECT_NEAR(own["result"]["mean"].get<double>(), closed["result"]["mean"].get<double>(), 1e-9);
}

// The bundled wall assessed to flexure: a section whose load exceeds its
// intact capacity fails from the start (the Gumbel load's upper tail), the
// rest once corrosion has taken enough steel; FORM finds the design point
// where the rate and the load dominate.
TEST(PropagationStudy, TheWallAssessedToFlexure)
{
    ScratchDir scratch;
    std::string wall = read_file(std::string(DUR_EXAMPLES) + "/studies/sheltered_wall_flexure.toml");
    wall.replace(wall.find("samples = 100000"), 16, "samples = 20000");
    const json s = study_summary("wall", wall);
    EXPECT_EQ(s["study"]["result"], "time to flexural failure");
    const double at_start = s["curve"][0]["Pf"];
    EXPECT_GT(at_start, 0.0);
    EXPECT_LT(at_start, 0.01);
    EXPECT_GT(entry_at(s["curve"], 100.0)["Pf"].get<double>(), 10.0 * at_start);
    const json& form = entry_at(s["form"], 100.0);
    ASSERT_TRUE(form["converged"].get<bool>());
    EXPECT_GT(form["importance"]["rate"].get<double>(), form["importance"]["fc"].get<double>());
}

// A member's extent is the share of its cells past the limit: cracking
// follows initiation, so it covers less of the member at every time.
TEST(PropagationStudy, AMembersExtentIsTheShareThatHasCracked)
{
    ScratchDir scratch;
    std::string deck = read_file(std::string(DUR_EXAMPLES) + "/studies/deck_spray_extent.toml");
    deck.replace(deck.find("realisations = 10000"), 20, "realisations = 200");
    const json initiation = study_summary("initiated", deck);
    const std::string table = "[inputs]\n";
    std::string cracking = deck;
    cracking.replace(cracking.find(table), table.size(),
                     "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n[inputs]\nrate = 5\nbar = 16\n");
    const json cracked = study_summary("cracked", cracking);
    const json& before = initiation["member"]["extent"];
    const json& after = cracked["member"]["extent"];
    ASSERT_EQ(before.size(), after.size());
    double difference = 0.0;
    for (std::size_t k = 0; k < before.size(); ++k) {
        EXPECT_LE(after[k]["mean"].get<double>(), before[k]["mean"].get<double>());
        difference += before[k]["mean"].get<double>() - after[k]["mean"].get<double>();
    }
    EXPECT_GT(difference, 0.0);
}

}  // namespace
}  // namespace dur::test
