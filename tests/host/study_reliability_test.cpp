// FORM, SORM and importance sampling inside a study, on the bundled marine
// example: against a million Latin hypercube samples of the same study.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

namespace fs = std::filesystem;

// The marine example with other settings in its head.
std::string marine_with(const std::string& settings)
{
    std::string text = read_file(std::string(DUR_EXAMPLES) + "/studies/marine_spray_chloride.toml");
    const std::string line = "samples = 100000\n";
    return text.replace(text.find(line), line.size(), settings + "\n");
}

const nlohmann::json& at_time(const nlohmann::json& list, double t)
{
    for (const nlohmann::json& entry : list)
        if (entry["t_years"] == t)
            return entry;
    throw std::runtime_error("no entry at t = " + std::to_string(t));
}

TEST(StudyReliability, MarineExampleAgreesWithAMillionSamples)
{
    ScratchDir scratch;
    write_text("m.toml", marine_with("samples = 1000000\nanalysis = [\"sampling\", \"form\", \"sorm\", \"importance\"]\n"
                                     "target_cov = 0.05"));
    const RunResult r = run_durhost({"study", "m.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("FORM at t = 85 years"), std::string::npos) << r.output;
    const auto summary = nlohmann::json::parse(read_file("out/summary.json"));
    for (const double t : {50.0, 100.0}) {
        SCOPED_TRACE(t);
        const double sampled = at_time(summary["curve"], t)["beta"];
        const auto& form = at_time(summary["form"], t);
        ASSERT_TRUE(form["converged"].get<bool>());
        EXPECT_NEAR(form["beta"].get<double>(), sampled, 0.05);
        EXPECT_NEAR(at_time(summary["sorm"], t)["beta_breitung"].get<double>(), sampled, 0.01);
        const auto& is = at_time(summary["importance_sampling"], t);
        EXPECT_LE(is["cov"].get<double>(), 0.05);
        EXPECT_TRUE(is["target_cov_reached"].get<bool>());
        // alpha is a unit vector, and its squares are the importances.
        double sum = 0.0;
        for (const auto& [symbol, a] : form["alpha"].items()) {
            sum += a.get<double>() * a.get<double>();
            EXPECT_NEAR(form["importance"][symbol].get<double>(), a.get<double>() * a.get<double>(), 1e-12);
        }
        EXPECT_NEAR(sum, 1.0, 1e-9);
    }
    // At 50 years the cover and the surface chloride drive the result.
    const auto& importance = at_time(summary["form"], 50.0)["importance"];
    std::vector<std::pair<double, std::string>> ranked;
    for (const auto& [symbol, value] : importance.items())
        ranked.emplace_back(value.get<double>(), symbol);
    std::sort(ranked.rbegin(), ranked.rend());
    ASSERT_GE(ranked.size(), 2u);
    EXPECT_EQ(std::set<std::string>({ranked[0].second, ranked[1].second}), std::set<std::string>({"cover", "cs"}));
    // A resistance (the cover) has a partial factor from its 5 % fractile:
    // its design value lies below the mean.
    EXPECT_LT(at_time(summary["form"], 50.0)["design_point"]["cover"].get<double>(), 50.0);
    // curve.csv keeps its five columns first.
    std::ifstream curve("out/curve.csv");
    std::string header;
    std::getline(curve, header);
    EXPECT_EQ(header, "t_years,Pf,beta,Pf_low,Pf_high,beta_form,beta_sorm");
}

TEST(StudyReliability, FormAloneAndANonConvergedFormSaySo)
{
    ScratchDir scratch;
    write_text("m.toml", marine_with("samples = 1000\nanalysis = [\"form\"]"));
    const RunResult r = run_durhost({"study", "m.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto summary = nlohmann::json::parse(read_file("out/summary.json"));
    EXPECT_FALSE(summary.contains("curve"));
    EXPECT_FALSE(summary.contains("sorm"));
    ASSERT_EQ(summary["form"].size(), 101u);
    for (const auto& entry : summary["form"])
        if (!entry["converged"].get<bool>()) {
            EXPECT_TRUE(entry["beta"].is_null());
            EXPECT_TRUE(entry["Pf"].is_null());
        }
    std::ifstream curve("out/curve.csv");
    std::string header;
    std::getline(curve, header);
    EXPECT_EQ(header, "t_years,beta_form");
    EXPECT_TRUE(fs::exists("out/beta.svg"));
    EXPECT_FALSE(fs::exists("out/histogram.svg"));
}

// The console and report.html show FORM's design point at one time: the
// first at which beta falls below the target (FORM's own crossing when
// nothing is sampled), else the last.
TEST(StudyReliability, ConsoleAndReportShowTheDesignPointOfOneTime)
{
    ScratchDir scratch;
    write_text("m.toml", marine_with("samples = 1000\nanalysis = [\"form\"]"));
    const RunResult r = run_durhost({"study", "m.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto summary = nlohmann::json::parse(read_file("out/summary.json"));
    double crossing = -1.0;
    for (const auto& entry : summary["form"])
        if (entry["converged"].get<bool>() && entry["beta"].get<double>() < 1.3) {
            crossing = entry["t_years"].get<double>();
            break;
        }
    ASSERT_GT(crossing, 0.0);
    char when[64];
    std::snprintf(when, sizeof when, "at t = %g years", crossing);
    EXPECT_NE(r.output.find(std::string("FORM ") + when), std::string::npos) << r.output;
    EXPECT_NE(read_file("out/report.html").find(std::string("Design point ") + when), std::string::npos);
}

// summary.json gives a distribution's parameters in the order engineers
// quote them, as report.html and the workbook do.
TEST(StudyReliability, SummaryQuotesParametersInTheirOrder)
{
    ScratchDir scratch;
    write_text("m.toml", marine_with("samples = 1000\nanalysis = [\"form\"]"));
    ASSERT_EQ(run_durhost({"study", "m.toml", "-o", "out"}).exit_code, 0);
    const auto summary = nlohmann::ordered_json::parse(read_file("out/summary.json"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : summary["study"]["inputs"]["cth"].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"dist", "mean", "sd", "min", "max"}));
}

// The axially loaded bar of the reliability checks as an own model (the
// example's C source, built by the project): exact Pf 0.0291982; FORM 1.8810
// with alpha (-0.847, 0.531); Monte Carlo to a CoV of 0.05 in 10 000 to
// 16 000 calls, importance sampling in at most 1 500.
TEST(StudyReliability, OwnModelLimitState)
{
    ScratchDir scratch;
    fs::copy_file(std::string(DUR_EXAMPLES) + "/studies/own_model/axial_bar.toml", "axial_bar.toml");
    fs::copy_file(DUR_OWN_MODEL, "axial_bar.so");
    const RunResult r = run_durhost({"study", "axial_bar.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto summary = nlohmann::json::parse(read_file("out/summary.json"));
    EXPECT_EQ(summary["study"]["result"], "limit state");
    const auto& p = summary["probability"];
    EXPECT_TRUE(p["target_cov_reached"].get<bool>());
    EXPECT_LE(p["cov"].get<double>(), 0.05);
    EXPECT_GE(p["calls"].get<int>(), 10000);
    EXPECT_LE(p["calls"].get<int>(), 16000);
    EXPECT_LE(p["Pf_low"].get<double>(), 0.0291982);
    EXPECT_GE(p["Pf_high"].get<double>(), 0.0291982);
    ASSERT_EQ(summary["form"].size(), 1u);
    const auto& form = summary["form"][0];
    EXPECT_FALSE(form.contains("t_years"));  // a limit state has no time
    EXPECT_NEAR(form["beta"].get<double>(), 1.8810, 1e-3);
    EXPECT_NEAR(form["alpha"]["R"].get<double>(), -0.847, 2e-3);
    EXPECT_NEAR(form["alpha"]["F"].get<double>(), 0.531, 2e-3);
    EXPECT_LE(summary["importance_sampling"][0]["calls"].get<int>(), 1500);
    EXPECT_TRUE(summary["importance_sampling"][0]["target_cov_reached"].get<bool>());
    EXPECT_FALSE(fs::exists("out/curve.csv"));  // one Pf, no curve
    EXPECT_NE(r.output.find("FORM: beta = 1.88"), std::string::npos) << r.output;
}

TEST(StudyReliability, EvalAndBatchTakeTheSameModelTable)
{
    ScratchDir scratch;
    fs::copy_file(std::string(DUR_EXAMPLES) + "/studies/own_model/axial_bar.toml", "axial_bar.toml");
    fs::copy_file(DUR_OWN_MODEL, "axial_bar.so");
    // g = 300 - 75000 / (pi 20^2 / 4) = 61.267585...
    RunResult r = run_durhost({"eval", "--model", "axial_bar.toml", "R=300", "F=75000", "D=20", "--digits", "10"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "61.26758536\n");
    write_text("in.csv", "R,F,D\n300,75000,20\n");
    r = run_durhost({"batch", "--model", "axial_bar.toml", "in.csv"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "R,F,D,result\n300,75000,20,61.267585362157007\n");
    // No reference values: every input is given.
    r = run_durhost({"eval", "--model", "axial_bar.toml", "R=300"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("input F of g is not given"), std::string::npos) << r.output;
    write_text("short.csv", "R,F\n300,75000\n");
    r = run_durhost({"batch", "--model", "axial_bar.toml", "short.csv"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("short.csv:1: no column gives D"), std::string::npos) << r.output;
}

// Monte Carlo on a time grid stops once Pf at the last time is as precise
// as asked; a Latin hypercube spends its samples and says whether they
// were enough.
TEST(StudyReliability, SamplingToATargetPrecisionOnAGrid)
{
    ScratchDir scratch;
    const std::string body = "samples = 1000000\nseed = 3\ntarget_cov = 0.05\n"
                             "time = { start = 0, end = 60, step = 10 }\n[inputs]\n"
                             "cover = { dist = \"normal\", mean = 50, sd = 8 }\n"
                             "cs = { dist = \"lognormal\", mean = 3.0, sd = 0.9 }\n";
    write_text("mc.toml", "export = \"Mirkast_ti\"\nmethod = \"mc\"\n" + body);
    RunResult r = run_durhost({"study", "mc.toml", "-o", "mc"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto summary = nlohmann::json::parse(read_file("mc/summary.json"));
    EXPECT_TRUE(summary["result"]["target_cov_reached"].get<bool>());
    const auto used = summary["result"]["samples"].get<std::uint64_t>();
    EXPECT_LT(used, 1000000u);
    EXPECT_LE(summary["curve"].back()["Pf_cov"].get<double>(), 0.05);
    // The stop is at the first block past the target: one block less would
    // not have reached it (Pf at 60 years is about 0.03, so some thousands
    // of samples).
    const double pf = summary["curve"].back()["Pf"];
    EXPECT_GT(std::sqrt((1.0 - pf) / (static_cast<double>(used - 4096) * pf)), 0.05);
    EXPECT_EQ(summary["curve"].back()["valid_samples"].get<std::uint64_t>(), used);

    write_text("lhs.toml", "export = \"Mirkast_ti\"\nmethod = \"lhs\"\n" +
                               std::string(body).replace(body.find("1000000"), 7, "2000"));
    r = run_durhost({"study", "lhs.toml", "-o", "lhs"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    summary = nlohmann::json::parse(read_file("lhs/summary.json"));
    EXPECT_EQ(summary["result"]["samples"].get<std::uint64_t>(), 2000u);
    EXPECT_EQ(summary["result"]["target_cov_reached"].get<bool>(),
              summary["curve"].back()["Pf_cov"].get<double>() <= 0.05);
}

struct BadModel {
    const char* name;
    std::string text;
    const char* expected;
};

TEST(StudyReliability, ModelTablesThatCannotRun)
{
    const std::string head = "samples = 100\n";
    const std::string model = "[model]\nlibrary = \"m.so\"\nexport = \"g\"\ninputs = [\"R\", \"S\"]\n";
    const BadModel cases[] = {
        {"export and model", "export = \"Mirkast_ti\"\n" + head + model + "result = \"limit_state\"\n",
         "either export"},
        {"unknown result", head + model + "result = \"speed\"\n", "result must be"},
        {"depth without its cover", head + model + "result = \"depth\"\ntime = \"S\"\n", "needs cover"},
        {"input not given", head + model + "result = \"limit_state\"\n[inputs]\nR = 3\n", "input S is not given"},
        {"a time grid on a limit state", head + "time = { start = 0, end = 10, step = 1 }\n" + model +
                                             "result = \"limit_state\"\n[inputs]\nR = 3\nS = 1\n",
         "no time grid"},
        {"positional name", head + "[model]\nlibrary = \"m.so\"\nexport = \"g\"\ninputs = [\"p1\"]\n"
                                   "result = \"limit_state\"\n",
         "distinct names"},
    };
    for (const BadModel& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_text("s.toml", c.text);
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find("s.toml:"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists("out"));
    }
}

}  // namespace
}  // namespace dur::test
