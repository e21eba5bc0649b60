// Sobol indices against functions whose indices are known in closed form,
// intervals that cover the truth as often as they say, and groups for
// correlated inputs.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "published_check.h"
#include <nlohmann/json.hpp>

#include "analysis/sobol_analysis.h"
#include "run/study_run.h"
#include "host_test_support.h"
#include "plugins/plugin_set.h"
#include "scratch_dir.h"
#include "study/study_file.h"

namespace dur::test {
namespace {

using nlohmann::json;

// The indices of an own limit-state model, as durhost computes them.
host::SobolResult sobol_of(const std::string& text)
{
    const host::Study study = host::parse_study(text, "s.toml");
    host::PluginSet plugins;
    const host::BoundStudy bound = host::bind_study(plugins, study);
    host::Progress silent;
    return host::sobol_analysis(study, bound.f, 0.0, 2, silent);
}

std::string own_model(const std::string& name, const std::string& inputs, const std::string& settings)
{
    return "samples = 100\nanalysis = [\"sobol\"]\n" + settings + "[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS
           "\"\nexport = \"" + name + "\"\ninputs = [" + inputs + "]\nresult = \"limit_state\"\n[inputs]\n";
}

struct Expected {
    const char* input;
    double first;
    double total;
};

void expect_indices(const host::SobolOutput& o, const host::Study& study, const std::vector<Expected>& expected,
                    double tolerance, const std::string& source = "", const std::string& what = "")
{
    ASSERT_EQ(o.indices.size(), expected.size());
    for (std::size_t g = 0; g < expected.size(); ++g) {
        SCOPED_TRACE(expected[g].input);
        ASSERT_EQ(o.indices[g].inputs.size(), 1u);
        EXPECT_STREQ(study.random[o.indices[g].inputs[0]].row.symbol, expected[g].input);
        if (source.empty()) {
            EXPECT_NEAR(o.indices[g].first, expected[g].first, tolerance);
            EXPECT_NEAR(o.indices[g].total, expected[g].total, tolerance);
            continue;
        }
        expect_published(source, what + ": first-order index of " + expected[g].input, expected[g].first,
                         o.indices[g].first, tolerance);
        expect_published(source, what + ": total index of " + expected[g].input, expected[g].total,
                         o.indices[g].total, tolerance);
    }
}

// The Ishigami function, a = 7, b = 0.1: S = (0.3139, 0.4424, 0), ST =
// (0.5576, 0.4424, 0.2437) (Ishigami and Homma 1990; the values as in
// Saltelli et al. 2008, Global Sensitivity Analysis: The Primer, 4.9).
// Each estimator at N = 10^5.
TEST(Sobol, IshigamiFunctionByEveryEstimator)
{
    const std::string uniform = "{ dist = \"uniform\", min = -3.141592653589793, max = 3.141592653589793 }\n";
    for (const char* estimator : {"martinez", "saltelli", "jansen"}) {
        SCOPED_TRACE(estimator);
        const std::string text =
            own_model("ishigami", "\"x1\", \"x2\", \"x3\"",
                      "sobol_samples = 100000\nsobol_bootstrap = 10\nsobol_estimator = \"" + std::string(estimator) +
                          "\"\n") +
            "x1 = " + uniform + "x2 = " + uniform + "x3 = " + uniform;
        const host::Study study = host::parse_study(text, "s.toml");
        const host::SobolResult r = sobol_of(text);
        EXPECT_EQ(r.calls, 500000u);
        expect_indices(r.result, study, {{"x1", 0.3139, 0.5576}, {"x2", 0.4424, 0.4424}, {"x3", 0.0, 0.2437}}, 0.01,
                       "Ishigami and Homma 1990 (Saltelli et al. 2008, 4.9)",
                       std::string("Ishigami function, ") + estimator + ", N = 10^5");
        // V = a^2/8 + b pi^4/5 + b^2 pi^8/18 + 1/2 = 13.8446.
        EXPECT_NEAR(r.result.variance, 13.8446, 0.2);
    }
}

// Sobol's g-function with a = (0, 1, 4.5, 9, 99, 99, 99, 99): V_i = 1 / (3 (1
// + a_i)^2), V = prod(1 + V_i) - 1, so S1 = 0.7162, S2 = 0.1790, ST1 =
// 0.7871, ST2 = 0.2422 (Saltelli et al. 2010, Computer Physics
// Communications 181, 259-270, with these a).
TEST(Sobol, GFunction)
{
    std::string text = own_model("sobol_g", "\"x1\", \"x2\", \"x3\", \"x4\", \"x5\", \"x6\", \"x7\", \"x8\"",
                                 "sobol_samples = 100000\nsobol_bootstrap = 10\n");
    for (int i = 1; i <= 8; ++i)
        text += "x" + std::to_string(i) + " = { dist = \"uniform\", min = 0, max = 1 }\n";
    const host::SobolResult r = sobol_of(text);
    ASSERT_EQ(r.result.indices.size(), 8u);
    EXPECT_NEAR(r.result.indices[0].first, 0.7162, 0.01);
    EXPECT_NEAR(r.result.indices[1].first, 0.1790, 0.01);
    EXPECT_NEAR(r.result.indices[0].total, 0.7871, 0.01);
    EXPECT_NEAR(r.result.indices[1].total, 0.2422, 0.01);
    for (std::size_t i = 4; i < 8; ++i)
        EXPECT_NEAR(r.result.indices[i].total, 0.0, 0.01) << "x" << i + 1;
}

// A linear model of independent normals, g = z R - (0.4 G + 0.6 Q1 + 0.3
// Q2): each index, first and total, is a_i^2 sigma_i^2 / sum, and the
// reported intervals cover it in about 95 % of repeated runs.
const std::string linear_model =
    own_model("load_combination", "\"z\", \"R\", \"G\", \"Q1\", \"Q2\"",
              "sobol_samples = 500\nsobol_bootstrap = 200\n") +
    "z = 2\nR = { dist = \"normal\", mean = 10, sd = 1 }\nG = { dist = \"normal\", mean = 5, sd = 2 }\n"
    "Q1 = { dist = \"normal\", mean = 3, sd = 1 }\nQ2 = { dist = \"normal\", mean = 2, sd = 3 }\n";
const double linear_parts[] = {4.0, 0.64, 0.36, 0.81};  // (a_i sigma_i)^2
constexpr double linear_sum = 5.81;

TEST(Sobol, LinearModelAndTheCoverageOfItsIntervals)
{
    constexpr int runs = 100;
    int covered = 0, intervals = 0;
    for (int seed = 1; seed <= runs; ++seed) {
        const host::SobolResult r = sobol_of("seed = " + std::to_string(seed) + "\n" + linear_model);
        ASSERT_EQ(r.result.indices.size(), 4u);
        for (std::size_t g = 0; g < 4; ++g) {
            const double truth = linear_parts[g] / linear_sum;
            const host::SobolIndex& index = r.result.indices[g];
            covered += index.first_low <= truth && truth <= index.first_high;
            covered += index.total_low <= truth && truth <= index.total_high;
            intervals += 2;
        }
    }
    // 800 intervals: a binomial share of 0.95 scatters by 0.8 %.
    const double share = static_cast<double>(covered) / intervals;
    EXPECT_GT(share, 0.91) << covered << " of " << intervals;
    EXPECT_LT(share, 0.99) << covered << " of " << intervals;
    // And at N = 10^5 the indices themselves.
    std::string large = linear_model;
    large.replace(large.find("sobol_samples = 500"), 19, "sobol_samples = 100000");
    const host::SobolResult r = sobol_of(large);
    for (std::size_t g = 0; g < 4; ++g) {
        EXPECT_NEAR(r.result.indices[g].first, linear_parts[g] / linear_sum, 0.01) << g;
        EXPECT_NEAR(r.result.indices[g].total, linear_parts[g] / linear_sum, 0.01) << g;
    }
}

// An offset of the output changes no index: g = z R - 0.4 G with R and
// 0.4 G independent of sd 1 has S = ST = 0.5 for each (the linear model
// above), whatever R's mean. Saltelli's first order on the uncentred output
// gave 2.36 [-10.8, 13.3] for an offset of 1000 (Sobol' 2001 centres the
// output for this reason).
TEST(Sobol, AnOffsetOfTheOutputChangesNoIndex)
{
    for (const char* estimator : {"saltelli", "jansen", "martinez"})
        for (const char* mean : {"0", "1000", "-1e6"}) {
            SCOPED_TRACE(std::string(estimator) + ", R's mean " + mean);
            const std::string text =
                own_model("load_combination", "\"z\", \"R\", \"G\", \"Q1\", \"Q2\"",
                          "sobol_samples = 20000\nsobol_bootstrap = 50\nsobol_estimator = \"" +
                              std::string(estimator) + "\"\n") +
                "z = 1\nR = { dist = \"normal\", mean = " + mean +
                ", sd = 1 }\nG = { dist = \"normal\", mean = 0, sd = 2.5 }\nQ1 = 0\nQ2 = 0\n";
            const host::Study study = host::parse_study(text, "s.toml");
            const host::SobolResult r = sobol_of(text);
            expect_indices(r.result, study, {{"R", 0.5, 0.5}, {"G", 0.5, 0.5}}, 0.03);
            EXPECT_EQ(r.result.outside_unit, 0u);
        }
}

// Indices whose whole interval lies outside [0, 1] are counted, for the
// outputs to say so: outputs where each A_B is 2B - A give Saltelli's first
// order about 2 (an output that no pick-freeze design gives, made to be
// flagged), and a total about 4.
TEST(Sobol, IndicesOutsideTheUnitIntervalAreCounted)
{
    const std::string text = own_model("load_combination", "\"z\", \"R\", \"G\", \"Q1\", \"Q2\"",
                                       "sobol_estimator = \"saltelli\"\nsobol_bootstrap = 100\n") +
                             "z = 1\nR = { dist = \"normal\", mean = 0, sd = 1 }\nG = 0\nQ1 = 0\nQ2 = 0\n";
    const host::Study study = host::parse_study(text, "s.toml");
    std::vector<double> a(2000), b(2000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = std::sin(1.7 * static_cast<double>(i));
        b[i] = std::cos(2.3 * static_cast<double>(i) + 0.4);
    }
    std::vector<std::vector<double>> ab(1, std::vector<double>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        ab[0][i] = 2.0 * b[i] - a[i];
    const host::SobolOutput o = host::sobol_output(study, {&a, &b, &ab}, "a made-up output", 2);
    ASSERT_EQ(o.indices.size(), 1u);
    EXPECT_GT(o.indices[0].first_low, 1.0);
    EXPECT_GT(o.indices[0].total_low, 1.0);
    EXPECT_EQ(o.outside_unit, 2u);
    // The same outputs as they come from a design: nothing is counted.
    const std::vector<std::vector<double>> fair(1, b);
    EXPECT_EQ(host::sobol_output(study, {&a, &b, &fair}, "the output", 2).outside_unit, 0u);
}

// A study's correlated inputs are one group; the indices of the failure
// indicator come with those of the result; the same seed and thread count
// give the same bits.
TEST(Sobol, CorrelatedInputsAreOneGroupAndRunsRepeat)
{
    ScratchDir scratch;
    std::string study = read_file(std::string(DUR_EXAMPLES) + "/studies/marine_spray_chloride.toml");
    study.replace(study.find("samples = 100000"), 16, "samples = 2000");
    study.replace(study.find("seed = 1\n"), 9, "seed = 1\nanalysis = [\"sampling\", \"sobol\"]\nsobol_samples = 2000\nsobol_at = 60\n");
    write_text("s.toml", study);
    std::vector<json> runs;
    for (const char* out : {"a", "b"}) {
        const RunResult r = run_durhost({"study", "s.toml", "-o", out, "--threads", "2", "--quiet"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        runs.push_back(json::parse(read_file(std::string(out) + "/summary.json"))["sobol"]);
        EXPECT_TRUE(std::filesystem::exists(std::string(out) + "/sobol.svg"));
    }
    EXPECT_EQ(runs[0], runs[1]);
    const json& s = runs[0];
    EXPECT_EQ(s["at_years"], 60.0);
    EXPECT_EQ(s["calls"], 2000 * (4 + 2));
    EXPECT_EQ(s["result"]["of"], "the initiation time, censored at 100 years");
    EXPECT_EQ(s["failure"]["of"], "failure by 60 years");
    ASSERT_TRUE(s.contains("note"));
    bool grouped = false;
    for (const json& index : s["result"]["indices"])
        grouped = grouped || index["inputs"] == json::array({"w", "c"});
    EXPECT_TRUE(grouped) << s["result"]["indices"];
    for (const json& index : s["failure"]["indices"])
        EXPECT_LE(index["first_low"].get<double>(), index["first_high"].get<double>());
}

// Bad settings are exit 2 at their line.
TEST(Sobol, BadSettingsAreRefusedAtTheirLine)
{
    const std::string tail = "export = \"Mirkast_ti\"\nsamples = 1000\ntime = { start = 0, end = 50, step = 10 }\n"
                             "[inputs]\ncover = { dist = \"normal\", mean = 50, sd = 8 }\n";
    struct Case {
        std::string head;
        const char* says;
    };
    const Case cases[] = {
        {"analysis = [\"sobol\"]\nsobol_samples = 99\n", "sobol_samples must be a whole number, at least 100"},
        {"analysis = [\"sobol\"]\nsobol_bootstrap = 9\n", "sobol_bootstrap must be a whole number, at least 10"},
        {"analysis = [\"sobol\"]\nsobol_estimator = \"homma\"\n", "sobol_estimator must be"},
        {"analysis = [\"sobol\"]\nsobol_at = 60\n", "sobol_at must be a time of the grid, from 0 to 50 years"},
        {"analysis = [\"sobol\"]\nsobol_at = -1\n", "sobol_at must be a time of the grid"},
        {"analysis = [\"sampling\"]\nsobol_samples = 1000\n", "sobol_samples is a setting of the analysis \"sobol\""},
        {"analysis = [\"subset\"]\nsubset_p0 = 0\n", "subset_p0 must lie in (0, 0.5]"},
        {"analysis = [\"subset\"]\nsubset_p0 = 0.6\n", "subset_p0 must lie in (0, 0.5]"},
        {"analysis = [\"subset\"]\nsubset_samples = 99\n", "subset_samples must be a whole number, at least 100"},
        {"analysis = [\"subset\"]\nsubset_samples = 1005\n", "must be whole numbers"},
        {"analysis = [\"subset\"]\nsubset_p0 = 0.3\n", "must be whole numbers"},
        {"analysis = [\"subset\"]\nsubset_max_levels = 0\n", "subset_max_levels must be a whole number, at least 1"},
        {"analysis = [\"form\"]\nsubset_p0 = 0.2\n", "subset_p0 is a setting of the analysis \"subset\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        ScratchDir scratch;
        write_text("s.toml", c.head + tail);
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--quiet"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find("s.toml:2: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace dur::test
