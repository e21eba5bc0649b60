// FORM, SORM and importance sampling inside a study, on the bundled marine
// example: against a million Latin hypercube samples of the same study.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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

}  // namespace
}  // namespace dur::test
