// Results that mislead under careless use: a figure outside its domain, NaN
// taken for a survival, a label that gnuplot splits, results that are all
// infinite. Each is left empty or refused, and said.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;


// The sheltered carbonation example passes Pf = 0.5 early: there FORM's beta
// is negative and SORM's asymptotic formulas do not hold. Its values are
// left empty (curve.csv, summary.json) with a warning, never -inf.
TEST(Misleading, SormOutsideItsDomainIsLeftEmptyAndSaid)
{
    ScratchDir scratch;
    std::string text = read_file(std::string(DUR_EXAMPLES) + "/studies/sheltered_carbonation_model_a.toml");
    const auto samples = text.find("samples = ");
    text.replace(samples, text.find('\n', samples) - samples,
                 "samples = 2000\nanalysis = [\"sampling\", \"form\", \"sorm\"]");
    write_text("s.toml", text);
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json summary = json::parse(read_file("out/summary.json"));
    std::size_t negative = 0;
    for (std::size_t k = 0; k < summary["form"].size(); ++k) {
        const json& f = summary["form"][k];
        if (f["converged"].get<bool>() && f["beta"].get<double>() <= 0.0) {
            ++negative;
            EXPECT_TRUE(summary["sorm"][k]["beta_breitung"].is_null()) << k;
        }
    }
    ASSERT_GT(negative, 0u) << "the study no longer reaches beta <= 0";
    EXPECT_EQ(read_file("out/curve.csv").find("-inf"), std::string::npos);
    EXPECT_NE(r.output.find("SORM does not apply at " + std::to_string(negative) + " of"), std::string::npos)
        << r.output;
    EXPECT_NE(read_file("out/report.html").find("SORM does not apply"), std::string::npos);
}

// A limit state whose model gives NaN where its input is negative: Monte
// Carlo to a precision counts the NaNs and leaves them out of Pf, which is
// then P(x < 1 | x >= 0); a model that gives NaN everywhere is refused as
// the sampled path refuses it.
std::string nan_model(double mean)
{
    return "samples = 200000\nmethod = \"mc\"\ntarget_cov = 0.05\n[model]\nlibrary = \"" + textbook_models +
           "\"\nexport = \"nan_below_zero\"\ninputs = [\"x\"]\nresult = \"limit_state\"\n[inputs]\n"
           "x = { dist = \"normal\", mean = " + std::to_string(mean) + ", sd = 1 }\n";
}

TEST(Misleading, NanIsNotASurvival)
{
    ScratchDir scratch;
    write_text("half.toml", nan_model(0.0));
    const RunResult half = run_durhost({"study", "half.toml", "-o", "half"});
    ASSERT_EQ(half.exit_code, 0) << half.output;
    const json summary = json::parse(read_file("half/summary.json"));
    const json& p = summary["probability"];
    // P(x < 1 | x >= 0) = 2 Phi(1) - 1 for a standard normal x.
    const double exact = 0.6826894921370859;
    EXPECT_LE(p["Pf_low"].get<double>(), exact);
    EXPECT_GE(p["Pf_high"].get<double>(), exact);
    EXPECT_GT(summary["calls"]["nan_results"].get<std::uint64_t>(), 0u);
    EXPECT_NE(half.output.find("gave NaN results"), std::string::npos) << half.output;

    write_text("never.toml", nan_model(-50.0));
    const RunResult never = run_durhost({"study", "never.toml", "-o", "never"});
    EXPECT_EQ(never.exit_code, 2) << never.output;
    EXPECT_NE(never.output.find("every call returned NaN"), std::string::npos) << never.output;
    EXPECT_FALSE(fs::exists("never"));
}

// Monte Carlo to a precision on a limit state keeps no sample set: the
// largest sample count a study takes is a bound on the calls, not memory
// to find, and the run stops once Pf is that precise.
TEST(Misleading, ALimitStateToAPrecisionNeedsNoMemoryForItsBound)
{
    ScratchDir scratch;
    write_text("s.toml", "samples = 4294967295\nmethod = \"mc\"\ntarget_cov = 0.05\n[model]\nlibrary = \"" +
                             textbook_models +
                             "\"\nexport = \"nan_below_zero\"\ninputs = [\"x\"]\nresult = \"limit_state\"\n"
                             "[inputs]\nx = { dist = \"normal\", mean = 2, sd = 1 }\n");
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json summary = json::parse(read_file("out/summary.json"));
    EXPECT_TRUE(summary["probability"]["target_cov_reached"].get<bool>());
    EXPECT_LT(summary["probability"]["calls"].get<double>(), 1e7);
}

// An own model's input named with a space keeps its bar in the sensitivity
// chart: gnuplot reads the label as one column.
TEST(Misleading, LabelsWithSpacesKeepTheirBar)
{
    ScratchDir scratch;
    write_text("s.toml", "samples = 2000\n[model]\nlibrary = \"" + textbook_models +
                             "\"\nexport = \"initiation_at\"\ninputs = [\"time to corrode\"]\nresult = \"time\"\n"
                             "time = { start = 0, end = 10, step = 1 }\n[inputs]\n"
                             "\"time to corrode\" = { dist = \"normal\", mean = 8, sd = 2 }\n");
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(read_file("out/sensitivity.dat").find("\"time to corrode\" "), std::string::npos);
    EXPECT_NE(read_file("out/sensitivity.svg").find("time to corrode"), std::string::npos);
}

// A cover that no chloride reaches: every initiation time is infinite. Pf is
// 0 throughout, the curve is written, and there is no histogram to draw.
TEST(Misleading, EveryResultInfiniteGivesPfZeroWithoutAHistogram)
{
    ScratchDir scratch;
    write_text("s.toml", "export = \"Mirkast_ti\"\nsamples = 1000\n[inputs]\ncover = 1e200\n"
                         "cs = { dist = \"lognormal\", mean = 3, sd = 0.9 }\n");
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json summary = json::parse(read_file("out/summary.json"));
    for (const json& point : summary["curve"])
        EXPECT_EQ(point["Pf"].get<double>(), 0.0);
    EXPECT_TRUE(fs::exists("out/beta.svg"));
    EXPECT_FALSE(fs::exists("out/histogram.svg"));
    EXPECT_NE(r.output.find("no histogram"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace dur::test
