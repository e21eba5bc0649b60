// durhost design: the value that meets a target reliability index, by FORM
// and by sampling with common random numbers, against known answers; and
// each way a design can have no answer.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "analysis/design_search.h"
#include "platform/host_error.h"

#include "host_test_support.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

using nlohmann::json;


// z R - (0.4 G + 0.6 Q1 + 0.3 Q2), R lognormal, G normal, Q1 and Q2
// Gumbel: a textbook load-combination design problem, whose answer for a
// target beta of 4.3 by FORM is z = 3.0431 with the design point
// (R, G, Q1, Q2) = (0.655, 1.037, 1.623, 2.016).
std::string load_combination(const std::string& analysis)
{
    return "samples = 100000\nanalysis = [" + analysis + "]\n[model]\nlibrary = \"" + textbook_models +
           "\"\nexport = \"load_combination\"\ninputs = [\"z\", \"R\", \"G\", \"Q1\", \"Q2\"]\n"
           "result = \"limit_state\"\n[inputs]\nz = 2.0\n"
           "R = { dist = \"lognormal\", mean = 1, sd = 0.15 }\nG = { dist = \"normal\", mean = 1, sd = 0.1 }\n"
           "Q1 = { dist = \"gumbel\", mean = 1, sd = 0.2 }\nQ2 = { dist = \"gumbel\", mean = 0.77, sd = 0.4 }\n";
}

TEST(Design, TheTextbookLoadCombinationByForm)
{
    ScratchDir scratch;
    write_text("lc.toml", load_combination("\"form\""));
    const RunResult r = run_durhost({"design", "lc.toml", "--solve", "z", "--beta", "4.3", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json design = json::parse(read_file("out/design.json"));
    EXPECT_EQ(design["solve"], "z");
    EXPECT_NEAR(design["value"].get<double>(), 3.0431, 1e-3);
    EXPECT_NEAR(design["beta"].get<double>(), 4.3, 1e-4);
    EXPECT_EQ(design["method"], "form");
    EXPECT_TRUE(design["interval"].is_null());
    EXPECT_TRUE(design["at_years"].is_null());
    EXPECT_GT(design["trials"].get<int>(), 1);
    EXPECT_GT(design["calls"].get<int>(), 0);
    // The study's results at the solved value: FORM's design point.
    const json summary = json::parse(read_file("out/summary.json"));
    EXPECT_EQ(summary["study"]["inputs"]["z"], design["value"]);
    const json& point = summary["form"][0]["design_point"];
    EXPECT_NEAR(point["R"].get<double>(), 0.655, 2e-3);
    EXPECT_NEAR(point["G"].get<double>(), 1.037, 2e-3);
    EXPECT_NEAR(point["Q1"].get<double>(), 1.623, 2e-3);
    EXPECT_NEAR(point["Q2"].get<double>(), 2.016, 2e-3);
    EXPECT_NE(r.output.find("design: z = 3.04"), std::string::npos) << r.output;
}

// The axially loaded bar of the own-model example: beta = 1.8927 at
// D = 20 mm (its exact Pf is 0.0291982). Sampling from another start value
// finds D again, with an interval from Pf's 95 % band around it.
TEST(Design, TheBarsDiameterBySamplingWithCommonRandomNumbers)
{
    ScratchDir scratch;
    std::string text = read_file(std::string(DUR_EXAMPLES) + "/studies/own_model/axial_bar.toml");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"library = \"axial_bar.so\"", "library = \"" DUR_OWN_MODEL "\""},
                                   {"samples = 1000000", "samples = 200000"},
                                   {"method = \"mc\"", "method = \"lhs\""},
                                   {"target_cov = 0.05", ""},
                                   {"\"sampling\", \"form\", \"sorm\", \"importance\"", "\"sampling\""},
                                   {"D = 20 ", "D = 26 "}})
        text.replace(text.find(from), from.size(), to);
    write_text("bar.toml", text);
    const RunResult r = run_durhost({"design", "bar.toml", "--solve", "D", "--beta", "1.8927", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json design = json::parse(read_file("out/design.json"));
    EXPECT_NEAR(design["value"].get<double>(), 20.0, 0.1);
    ASSERT_TRUE(design["interval"].is_array()) << design;
    EXPECT_LE(design["interval"][0].get<double>(), 20.0);
    EXPECT_GE(design["interval"][1].get<double>(), 20.0);
    EXPECT_LE(design["interval"][0].get<double>(), design["value"].get<double>());
    EXPECT_GE(design["interval"][1].get<double>(), design["value"].get<double>());
    // The value returned is the end of the last bracket that meets the
    // target: beta there is at least 1.8927.
    EXPECT_GE(design["beta"].get<double>(), 1.8927);
    EXPECT_EQ(design["method"], "sampling");
}

// The cover of the sheltered carbonation example for beta = 1.3 at 50
// years: put back into the study, it gives beta(50) = 1.3 within the band.
TEST(Design, TheCarbonationCoverMeetsItsTargetWhenPutBack)
{
    ScratchDir scratch;
    // The example at 20 000 samples: the band is wider, the check the same.
    std::string example = read_file(std::string(DUR_EXAMPLES) + "/studies/sheltered_carbonation_model_b.toml");
    example.replace(example.find("samples = 100000"), 16, "samples = 20000");
    write_text("example.toml", example);
    const std::string study = "example.toml";
    const RunResult r = run_durhost(
        {"design", study, "--solve", "cover.mean", "--beta", "1.3", "--at", "50", "-o", "design", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json design = json::parse(read_file("design/design.json"));
    EXPECT_EQ(design["at_years"], 50.0);
    const double cover = design["value"];
    EXPECT_GT(cover, 0.045);  // more than the example's 45 mm, which fails early

    std::string text = read_file(study);
    const std::string line = "cover = { dist = \"normal\", mean = 0.045, sd = 0.006 }";
    char value[64];
    std::snprintf(value, sizeof value, "%.17g", cover);
    text.replace(text.find(line), line.size(),
                 "cover = { dist = \"normal\", mean = " + std::string(value) + ", sd = 0.006 }");
    write_text("put_back.toml", text);
    ASSERT_EQ(run_durhost({"study", "put_back.toml", "-o", "study", "--quiet"}).exit_code, 0);
    const json summary = json::parse(read_file("study/summary.json"));
    const json& at50 = summary["curve"][50];
    ASSERT_EQ(at50["t_years"], 50.0);
    const double target_pf = 0.5 * std::erfc(1.3 / std::sqrt(2.0));
    EXPECT_LE(at50["Pf_low"].get<double>(), target_pf);
    EXPECT_GE(at50["Pf_high"].get<double>(), target_pf);
    // The design's own results are that study's.
    EXPECT_EQ(json::parse(read_file("design/summary.json"))["curve"], summary["curve"]);
}

// Sampled searches that once failed: a scale parameter, whose index
// wobbles within its band under common random numbers (refused as not
// monotone), and a root a few per cent below the study's value, which the
// first halving step jumped past into values the model cannot use. Both on
// the bundled examples at 20 000 samples; the expected values were found
// by stepping the study by hand (beta of 2.42 at w.mean = 150 and 2.12 at
// 155, 20 years).
struct SampledDesign {
    const char* name;
    const char* example;
    std::vector<std::string> arguments;
    double low;  // where the answer must lie
    double high;
};

const SampledDesign sampled_designs[] = {
    {"a scale parameter", "marine_spray_chloride.toml", {"--solve", "cover.sd", "--beta", "0.5"}, 8.0, 40.0},
    {"a root just below the study's value", "sheltered_carbonation_model_a.toml",
     {"--solve", "w.mean", "--beta", "2.35", "--at", "20"}, 150.0, 155.0},
};

TEST(Design, SampledSearchesFindTheRootWithinTheNoise)
{
    for (const SampledDesign& c : sampled_designs) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        std::string text = read_file(std::string(DUR_EXAMPLES) + "/studies/" + c.example);
        text.replace(text.find("samples = 100000"), 16, "samples = 20000");
        write_text("s.toml", text);
        std::vector<std::string> arguments = {"design", "s.toml", "-o", "out", "--quiet"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult r = run_durhost(arguments);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const json design = json::parse(read_file("out/design.json"));
        EXPECT_GT(design["value"].get<double>(), c.low);
        EXPECT_LT(design["value"].get<double>(), c.high);
        const double target = design["target_beta"];
        EXPECT_NEAR(design["beta"].get<double>(), target, 0.01);
        EXPECT_LE(design["interval"][0].get<double>(), design["value"].get<double>());
        EXPECT_GE(design["interval"][1].get<double>(), design["value"].get<double>());
    }
}

struct NoAnswer {
    const char* name;
    std::vector<std::string> arguments;  // after "design s.toml"
    std::string expected;
};

const NoAnswer no_answers[] = {
    {"unknown input", {"--solve", "y", "--beta", "4.3"}, "--solve y: load_combination has no input \"y\""},
    {"a random input as a whole", {"--solve", "R", "--beta", "4.3"}, "R is random in s.toml; name one of its parameters"},
    {"a parameter a deterministic input lacks", {"--solve", "z.mean", "--beta", "4.3"}, "z is deterministic"},
    {"a parameter the distribution lacks", {"--solve", "R.shape", "--beta", "4.3"},
     "the lognormal distribution of R has no parameter \"shape\""},
    {"a time for a limit state", {"--solve", "z", "--beta", "4.3", "--at", "50"}, "--at: a limit_state model has no time"},
    {"a range that holds no answer", {"--solve", "z", "--beta", "4.3", "--range", "1", "1.5"},
     "no value of z in the range 1 to 1.5 meets beta = 4.3"},
    {"a range upside down", {"--solve", "z", "--beta", "4.3", "--range", "3", "2"}, "--range LO HI needs LO < HI"},
    {"a target out of reach", {"--solve", "G.mean", "--beta", "4.3"}, "no value of G.mean within reach meets beta = 4.3: beta is 2.43988 at the study's value 1,"},
    {"an unknown method", {"--solve", "z", "--beta", "4.3", "--method", "guess"}, "--method"},
    // Pf = Phi(-6) = 1e-9 is 1e-4 failures in 100 000 samples.
    {"a target the samples cannot resolve", {"--solve", "z", "--beta", "6", "--method", "sampling"},
     "too few to resolve; give at least 1.01359e+10 samples, or use --method form"},
};

class DesignWithoutAnswer : public ::testing::TestWithParam<NoAnswer> {};

TEST_P(DesignWithoutAnswer, SaysWhyWithExitTwoAndLeavesNoResults)
{
    ScratchDir scratch;
    write_text("s.toml", load_combination("\"form\""));
    std::vector<std::string> argv = {"design", "s.toml", "-o", "out"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const RunResult r = run_durhost(argv);
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find(GetParam().expected), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists("out"));
}

INSTANTIATE_TEST_SUITE_P(Errors, DesignWithoutAnswer, ::testing::ValuesIn(no_answers), CaseName());

// A cover fitted to a survey is what the survey found: solved for, it was
// reported as "fitted", with the survey's AIC and Kolmogorov-Smirnov
// figures. Refused, saying how to solve for it.
TEST(Design, AnInputFittedToASurveyIsNotSolvedFor)
{
    ScratchDir scratch;
    const std::string examples = std::string(DUR_EXAMPLES) + "/studies/";
    std::string study = read_file(examples + "deck_survey_assessment.toml");
    for (const char* line : {"evidence_file = \"deck_carbonation_depths.csv\"\n", "evidence_sd = 0.005\n",
                             "posterior_samples = 100000\n"})
        study.erase(study.find(line), std::string(line).size());
    write_text("s.toml", study);
    std::filesystem::copy_file(examples + "deck_cover_survey.csv", "deck_cover_survey.csv");
    const RunResult r = run_durhost({"design", "s.toml", "-o", "out", "--solve", "cover.mean", "--beta", "1.3"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("--solve cover.mean: cover is fitted to a survey (deck_cover_survey.csv, column cover), "
                            "which decides its distribution"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists("out"));
}

// A sampled beta is a step function of the value: over a bracket of a
// hundred decades the root finder must still close on the step, or say it
// did not; an unfinished bracket is never the answer.
TEST(DesignSearch, AnUnfinishedBracketIsNoAnswer)
{
    const host::DesignFunction step = [](double v) -> std::optional<host::DesignTrial> {
        const double beta = v >= 20.0 ? 2.0 : 1.0;
        return host::DesignTrial{beta, beta - 0.6, beta + 0.6};
    };
    try {
        const host::DesignSolution s = host::solve_design(
            step, {.name = "D", .target = 1.5, .start = 10.0, .range = std::pair(1.0, 1e100), .band = true});
        EXPECT_NEAR(s.value, 20.0, 20.0 * 1e-5);
    } catch (const host::InputError& e) {
        EXPECT_NE(std::string(e.what()).find("did not converge"), std::string::npos) << e.what();
    }
}

// beta rises and falls along z: a root is bracketed, but no single value
// answers, and durhost says so rather than return one of several.
TEST(Design, ANonMonotoneIndexIsRefused)
{
    ScratchDir scratch;
    write_text("s.toml", "samples = 1000\nanalysis = [\"form\"]\n[model]\nlibrary = \"" + textbook_models +
                             "\"\nexport = \"wave\"\ninputs = [\"z\", \"R\", \"S\"]\nresult = \"limit_state\"\n"
                             "[inputs]\nz = 0\nR = { dist = \"normal\", mean = 10, sd = 1 }\n"
                             "S = { dist = \"normal\", mean = 2, sd = 0.2 }\n");
    const RunResult r = run_durhost({"design", "s.toml", "--solve", "z", "--beta", "5", "--range", "0", "3"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("beta is not monotone in z"), std::string::npos) << r.output;
}

// An assessment's evidence has no place in a design.
TEST(Design, AStudyWithEvidenceIsNotDesigned)
{
    ScratchDir scratch;
    std::string text = read_file(std::string(DUR_EXAMPLES) + "/studies/sheltered_carbonation_model_b.toml");
    write_text("s.toml", text + "\n[[evidence]]\nkind = \"no_initiation\"\nage = 20\n");
    const RunResult r = run_durhost({"design", "s.toml", "--solve", "cover.mean", "--beta", "1.3"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("carries evidence"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace dur::test
