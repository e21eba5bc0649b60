// Reliability updated with inspection results: each kind of evidence
// against its closed form, CSV evidence against the same items in the
// study, the collapse of the weights, and the reader of measured depths.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "study/evidence.h"
#include "platform/host_error.h"
#include "host_test_support.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

using nlohmann::json;

// An initiation time T that is the model's one input.
std::string time_study(const std::string& settings, const std::string& evidence, int samples = 100000)
{
    return "samples = " + std::to_string(samples) + "\nseed = 3\n" + settings +
           "\n[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS "\"\nexport = \"initiation_at\"\ninputs = [\"T\"]\n"
           "result = \"time\"\n[inputs]\nT = { dist = \"normal\", mean = 50, sd = 10 }\n" +
           evidence;
}

json run_study(const std::string& text)
{
    write_text("s.toml", text);
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--threads", "2"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return json::parse(read_file("out/summary.json"));
}

// An inspection at ti that found no corrosion leaves the samples that had
// not initiated by then: Pf(t | T > ti) = (Pf(t) - Pf(ti)) / (1 - Pf(ti))
// for t >= ti, and 0 before.
TEST(Updating, NoInitiationIsTheConditionalProbability)
{
    ScratchDir scratch;
    const json s = run_study(time_study("time = { start = 0, end = 100, step = 5 }",
                                        "[[evidence]]\nkind = \"no_initiation\"\nage = 40\n"));
    const json& prior = s["curve"];
    const json& updated = s["updated"]["curve"];
    ASSERT_EQ(prior.size(), updated.size());
    double pf_at_inspection = 0.0;
    for (std::size_t k = 0; k < prior.size(); ++k)
        if (prior[k]["t_years"] == 40.0)
            pf_at_inspection = prior[k]["Pf"];
    ASSERT_GT(pf_at_inspection, 0.1);  // about Phi(-1) = 0.159
    for (std::size_t k = 0; k < prior.size(); ++k) {
        const double t = prior[k]["t_years"], pf = prior[k]["Pf"], pf_updated = updated[k]["Pf"];
        SCOPED_TRACE(t);
        if (t < 40.0)
            EXPECT_EQ(pf_updated, 0.0);
        else
            EXPECT_NEAR(pf_updated, (pf - pf_at_inspection) / (1.0 - pf_at_inspection), 1e-12);
    }
    EXPECT_EQ(s["updated"]["collapsed"], false);
    EXPECT_EQ(s["updated"]["evidence"][0]["kind"], "no_initiation");
    EXPECT_EQ(s["updated"]["evidence"][0]["source"], "s.toml:11");
}

// Bayes' rule for an imperfect inspection: with a probability of detection
// of 0.8 and a false-call rate of 0.1, an indication at an age where the
// prior Pf is 0.01 gives 0.8 * 0.01 / (0.8 * 0.01 + 0.1 * 0.99) = 0.0748
// (the textbook example of inspection updating, usually quoted as 0.075).
TEST(Updating, AnIndicationFollowsBayesRule)
{
    ScratchDir scratch;
    // The 1 % quantile of T: 50 - 2.3263479 * 10.
    const std::string age = "26.736521";
    const json s = run_study(time_study("time = { start = " + age + ", end = " + age + ", step = 1 }",
                                        "[[evidence]]\nkind = \"indication\"\nage = " + age +
                                            "\npod = 0.8\nfalse_call = 0.1\n"));
    const double p = s["curve"][0]["Pf"];
    EXPECT_NEAR(p, 0.01, 1e-4);
    const double updated = s["updated"]["curve"][0]["Pf"];
    EXPECT_NEAR(updated, 0.8 * p / (0.8 * p + 0.1 * (1.0 - p)), 1e-12);
    EXPECT_NEAR(updated, 0.0748, 1e-3);
}

// A depth k sqrt(t) with k normal(mu, s0) measured as y at age a with a
// normal error of sd e: k's posterior is normal, with precision
// 1/s0^2 + a/e^2 and mean (mu/s0^2 + y sqrt(a)/e^2) / precision (the
// conjugate normal; e.g. Gelman et al., Bayesian Data Analysis, 2.5).
TEST(Updating, AMeasuredDepthGivesTheConjugateNormalPosterior)
{
    ScratchDir scratch;
    const std::string model =
        "samples = 400000\nseed = 5\ntime = { start = 0, end = 50, step = 5 }\n%EVIDENCE%\n"
        "[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS "\"\nexport = \"root_time_depth\"\n"
        "inputs = [\"k\", \"t\", \"cover\"]\nresult = \"depth\"\ncover = \"cover\"\ntime = \"t\"\n"
        "[inputs]\nk = { dist = \"normal\", mean = 4, sd = 1 }\ncover = 30\n";
    auto with = [&](const std::string& evidence, const std::string& items) {
        std::string text = model;
        text.replace(text.find("%EVIDENCE%"), 10, evidence);
        return text + items;
    };
    const json items = run_study(with("", "[[evidence]]\nkind = \"depth\"\nage = 25\nvalue = 15\nsd = 2\n"
                                          "[[evidence]]\nkind = \"depth\"\nage = 25\nvalue = 16\nsd = 2\n"));
    const double precision = 1.0 + 2 * 25.0 / 4.0;
    const double mean = (4.0 + (15.0 + 16.0) * 5.0 / 4.0) / precision;
    const json& k = items["updated"]["inputs"]["k"];
    EXPECT_NEAR(k["mean"].get<double>(), mean, 0.01);
    EXPECT_NEAR(k["sd"].get<double>(), 1.0 / std::sqrt(precision), 0.01);
    EXPECT_NEAR(k["prior_mean"].get<double>(), 4.0, 1e-3);
    EXPECT_GT(items["updated"]["effective_samples"].get<double>(), 1000.0);

    // The same two measurements from a CSV, one sd given in the file and
    // one taken from evidence_sd: the same bits.
    std::filesystem::rename("out", "items");
    write_text("depths.csv", "age,value,sd\n25,15,2\n25,16,\n");
    const json file = run_study(with("evidence_file = \"depths.csv\"\nevidence_sd = 2", ""));
    EXPECT_EQ(file["updated"]["curve"], items["updated"]["curve"]);
    EXPECT_EQ(file["updated"]["inputs"], items["updated"]["inputs"]);
    EXPECT_EQ(file["updated"]["evidence"][1]["source"], "depths.csv:3");
    EXPECT_EQ(read_file("out/curve.csv"), read_file("items/curve.csv"));
}

// Evidence that almost no prior sample explains, or none: the updated
// results are withheld, the prior ones written, the run still succeeds, and
// the warning says whether more samples would help.
TEST(Updating, CollapsedWeightsWithholdTheUpdatedResults)
{
    struct Case {
        const char* evidence;
        const char* updating;
        const char* warning;
    };
    const Case cases[] = {
        // P(T <= 25) = 0.006: a dozen samples of 2000 explain it.
        {"[[evidence]]\nkind = \"indication\"\nage = 25\npod = 1\nfalse_call = 0\n", "weighting",
         "fewer than the 1000 an updated Pf needs; run the study with more samples"},
        // P(T <= 1) = 5e-7: none does, nor does any particle of the
        // posterior sampling that auto turns to.
        {"[[evidence]]\nkind = \"indication\"\nage = 1\npod = 1\nfalse_call = 0\n", "auto",
         "the evidence rules out every sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.evidence);
        ScratchDir scratch;
        write_text("s.toml", time_study("time = { start = 0, end = 100, step = 10 }\nupdating = \"" +
                                            std::string(c.updating) + "\"",
                                        c.evidence, 2000));
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find(c.warning), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("the updated results are left empty"), std::string::npos) << r.output;
        const json s = json::parse(read_file("out/summary.json"));
        EXPECT_EQ(s["updated"]["collapsed"], true);
        EXPECT_LT(s["updated"]["effective_samples"].get<double>(), 1000.0);
        EXPECT_NE(s["updated"]["warning"].get<std::string>().find(c.warning), std::string::npos);
        EXPECT_TRUE(s["updated"]["curve"][5]["Pf"].is_null());
        EXPECT_TRUE(s["updated"]["residual_service_life_years"].is_null());
        EXPECT_TRUE(s["curve"][5]["Pf"].is_number());
        std::ifstream curve("out/curve.csv");
        std::string header, row;
        std::getline(curve, header);
        std::getline(curve, row);
        EXPECT_EQ(header, "t_years,Pf,beta,Pf_low,Pf_high,Pf_updated,beta_updated");
        EXPECT_EQ(row.substr(row.size() - 2), ",,");
    }
}

// The residual service life: from the last inspection to the first time
// the updated beta falls below the target.
TEST(Updating, TheConsoleGivesTheResidualServiceLife)
{
    ScratchDir scratch;
    write_text("s.toml", time_study("time = { start = 0, end = 100, step = 1 }",
                                    "[[evidence]]\nkind = \"no_initiation\"\nage = 30\n"));
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json s = json::parse(read_file("out/summary.json"));
    const double end = s["updated"]["first_below_target_years"];
    EXPECT_GE(end, 30.0);
    EXPECT_EQ(s["updated"]["residual_service_life_years"].get<double>(), end - 30.0);
    EXPECT_NE(r.output.find("residual service life: " + std::to_string(static_cast<int>(end - 30.0)) + " years"),
              std::string::npos)
        << r.output;
    EXPECT_NE(read_file("out/beta.gp").find("β updated by the inspections"), std::string::npos);
}

// An evidence file that is no file of measurements: a folder, or a device
// that never ends.
// Many inspections: the report lists the items while they are few, then
// one row per kind and age, then one per kind; the beta plot marks each
// age while they are few, then shades their span. Every item stays in
// summary.json.
TEST(Updating, ManyInspectionsAreSummarisedNotListed)
{
    struct Case {
        const char* name;
        int items;
        int ages;           // distinct, spread over 1 to 20 years
        int listed_rows;    // rows of the report's evidence table
        bool shaded;        // the plot shades the span of the ages
    };
    const Case cases[] = {
        {"a few items, each listed", 12, 12, 12, false},
        {"many items at three ages", 60, 3, 3, false},
        {"many items at many ages", 200, 200, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        std::string evidence;
        for (int k = 0; k < c.items; ++k)
            evidence += "[[evidence]]\nkind = \"no_initiation\"\nage = " +
                        std::to_string(1.0 + 19.0 * (k % c.ages) / std::max(1, c.ages - 1)) + "\n";
        const json s = run_study(time_study("time = { start = 0, end = 100, step = 5 }", evidence, 4000));
        EXPECT_EQ(s["updated"]["evidence"].size(), static_cast<std::size_t>(c.items));
        const std::string report = read_file("out/report.html");
        const std::string table = report.substr(report.find("<th>evidence</th>"));
        std::size_t rows = 0;
        for (std::size_t at = table.find("<tr><td>no_initiation"); at != std::string::npos;
             at = table.find("<tr><td>no_initiation", at + 1))
            ++rows;
        EXPECT_EQ(rows, static_cast<std::size_t>(c.listed_rows));
        EXPECT_EQ(report.find(std::to_string(c.items) + " items of evidence, summarised") != std::string::npos,
                  c.items > 40);
        const std::string plot = read_file("out/beta.gp");
        std::size_t marks = 0;
        for (std::size_t at = plot.find("lc rgb 'dark-red'\n"); at != std::string::npos;
             at = plot.find("lc rgb 'dark-red'\n", at + 1))
            ++marks;
        EXPECT_EQ(plot.find("set object rectangle") != std::string::npos, c.shaded);
        EXPECT_EQ(marks, c.shaded ? 0u : static_cast<std::size_t>(c.ages));
    }
}

TEST(Updating, AnEvidenceFileThatIsNoCsvIsAnInputError)
{
    ScratchDir scratch;
    std::filesystem::create_directory("folder");
    for (const auto& [file, expected] : {std::pair<std::string, std::string>{"folder", "is a folder"},
                                         {"/dev/zero", "larger than 64 MiB"}}) {
        SCOPED_TRACE(file);
        write_text("s.toml", "evidence_file = \"" + file + "\"\nevidence_sd = 1\n" +
                                 time_study("", ""));
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find("s.toml:1: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists("out"));
    }
}

struct BadCsv {
    const char* name;
    std::string text;
    bool default_sd;
    std::string expected;  // "d.csv:LINE: ..."
};

const BadCsv bad_csvs[] = {
    {"empty", "", true, "d.csv:1: empty file; expected the header age,value or age,value,sd"},
    {"another header", "t,depth\n10,3\n", true, "d.csv:1: expected the header age,value or age,value,sd"},
    {"no rows", "age,value\n", true, "d.csv:1: no measurements after the header"},
    {"a word for a number", "age,value\n10,3\n20,deep\n", true, "d.csv:3: value: \"deep\" is not a number"},
    {"too few values", "age,value,sd\n10,3\n", true, "d.csv:2: expected 3 values (age,value,sd), found 2"},
    {"no sd anywhere", "age,value\n10,3\n", false, "d.csv:2: no sd for this measurement"},
    {"a negative age", "age,value\n-1,3\n", true, "d.csv:2: age must be greater than 0"},
    {"an infinite depth", "age,value\n10,inf\n", true, "d.csv:2: value must be a finite number"},
    {"a zero sd", "age,value,sd\n10,3,0\n", true, "d.csv:2: sd must be greater than 0"},
};

class BadDepthCsv : public ::testing::TestWithParam<BadCsv> {};

TEST_P(BadDepthCsv, NamesFileLineAndWhatWasExpected)
{
    const BadCsv& c = GetParam();
    try {
        host::read_depth_csv(c.text, "d.csv", c.default_sd ? std::optional<double>(1.0) : std::nullopt);
        FAIL() << "accepted";
    } catch (const host::InputError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, BadDepthCsv, ::testing::ValuesIn(bad_csvs), CaseName());

TEST(DepthCsv, ReadsRowsWithAByteOrderMarkCarriageReturnsAndBlankLines)
{
    const auto rows = host::read_depth_csv("\xEF\xBB\xBF" "age,value,sd\r\n25,14,2\r\n\r\n30, 15.5 ,\r\n", "d.csv", 3.0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].age, 25.0);
    EXPECT_EQ(rows[0].sd, 2.0);
    EXPECT_EQ(rows[1].value, 15.5);
    EXPECT_EQ(rows[1].sd, 3.0);
    EXPECT_EQ(rows[1].source, "d.csv:4");
}

}  // namespace
}  // namespace dur::test
