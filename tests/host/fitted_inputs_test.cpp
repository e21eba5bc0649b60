// Inputs fitted to a survey's column in a study: the fit reaches the
// sampler and the results; bad data are refused at the line of the CSV.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "probability/distribution_fit.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

using nlohmann::json;

const std::string study_head = "samples = 4000\nseed = 2\n[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS
                               "\"\nexport = \"initiation_at\"\ninputs = [\"T\"]\nresult = \"time\"\n"
                               "time = { start = 0, end = 100, step = 10 }\n[inputs]\n";

// Survey readings of T (years), 40 of them, by formula.
std::vector<double> survey()
{
    std::vector<double> x;
    // The readings stay between 41 and 62.9 (50 - 9 and 50 + 9 + 3.9), above 0 as a lognormal fit
    // requires. Being a pure formula, it gives the same doubles at each call, so a test can call
    // survey() again to compute what it expects.
    for (int i = 0; i < 40; ++i)
        x.push_back(50.0 + 9.0 * std::sin(1.3 * i) + 0.1 * i);
    return x;
}

void write_survey(const std::vector<double>& x, const std::string& extra_rows = "")
{
    std::string csv = "place,T\n";
    for (std::size_t i = 0; i < x.size(); ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "P%zu,%.17g\n", i, x[i]);
        csv += row;
    }
    write_text("survey.csv", csv + extra_rows);
}

TEST(FittedInputs, TheFitIsWhatTheStudySamplesAndReports)
{
    for (const std::string kind : {"gumbel", "best"}) {
        SCOPED_TRACE(kind);
        ScratchDir scratch;
        write_survey(survey());
        write_text("s.toml", study_head + "T = { fit = \"survey.csv\", dist = \"" + kind + "\" }\n");
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--quiet"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const json t = json::parse(read_file("out/summary.json"))["study"]["inputs"]["T"];
        const std::vector<host::DistributionFit> by_aic = host::fits_by_aic(survey());
        // With "best" the study must choose the first entry of fits_by_aic, and with a named kind
        // it must give what fit_distribution returns. Both are computed here from the readings
        // that were written to the CSV.
        const host::DistributionFit expected =
            kind == "best" ? by_aic.front() : host::fit_distribution(kind, survey());
        EXPECT_EQ(t["dist"], expected.kind);
        // Compared for equality, without a tolerance: neither the CSV on the way in nor
        // summary.json on the way out may round a parameter.
        for (const auto& [name, value] : expected.parameters)
            EXPECT_EQ(t[name].get<double>(), value) << name;
        EXPECT_EQ(t["fitted"]["values"], 40);
        EXPECT_EQ(t["fitted"]["column"], "T");  // the symbol, by default
        EXPECT_EQ(t["fitted"]["aic"].get<double>(), expected.aic);
        EXPECT_EQ(t["fitted"].contains("candidates"), kind == "best");
        EXPECT_TRUE(std::filesystem::exists("out/fits.svg"));
        EXPECT_NE(read_file("out/report.html").find("Fitted to data"), std::string::npos);
    }
}

TEST(FittedInputs, BadDataAreRefusedAtTheirLine)
{
    struct Bad {
        const char* name;
        std::string input;
        std::string extra_rows;
        int keep;  // readings of the survey kept
        std::string expected;
    };
    const Bad cases[] = {
        {"a text cell", "T = { fit = \"survey.csv\", dist = \"normal\" }", "P40,n/a\n", 40,
         "survey.csv:42: T: \"n/a\" is not a number"},
        {"a negative value for a lognormal", "T = { fit = \"survey.csv\", dist = \"lognormal\" }", "P40,-3\n", 40,
         "survey.csv:42: T = -3: a fitted value must be greater than 0 for a lognormal"},
        {"too few numbers", "T = { fit = \"survey.csv\", dist = \"normal\" }", "", 4,
         "survey.csv:5: 4 numbers in column T; a fit needs at least 5"},
        {"a column the survey lacks", "T = { fit = \"survey.csv\", column = \"cover\", dist = \"normal\" }", "", 40,
         "survey.csv:1: no column \"cover\" in the header (its columns: place, T)"},
        {"a row of another width", "T = { fit = \"survey.csv\", dist = \"normal\" }", "P40,1,2\n", 40,
         "survey.csv:42: expected 2 cells, as the header has, found 3"},
        {"a kind that cannot be fitted", "T = { fit = \"survey.csv\", dist = \"beta\" }", "", 40,
         "s.toml:10: T: a beta cannot be fitted"},
        {"no kind", "T = { fit = \"survey.csv\" }", "", 40, "s.toml:10: T: dist = \"best\" or the kind to fit"},
        {"a key beside fit", "T = { fit = \"survey.csv\", dist = \"normal\", mean = 3 }", "", 40,
         "s.toml:10: T: unknown key \"mean\" beside fit"},
        {"no such file", "T = { fit = \"missing.csv\", dist = \"normal\" }", "", 40, "s.toml:10:"},
        // Readings nearly constant: the message is of them, not of an sd
        // the user never gave.
        {"nearly constant readings", "T = { fit = \"survey.csv\", dist = \"weibull\" }",
         "P1,50\nP2,50.0000001\nP3,50.0000002\nP4,50\nP5,50.0000001\nP6,50\n", 0,
         "s.toml:10: T: a weibull cannot be fitted to the 6 readings of column T in survey.csv, from 50 to "
         "50.0000002, nearly constant: give the value itself"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        std::vector<double> x = survey();
        // `keep` is at most 40, so this only shortens the survey; a larger value would pad it with
        // zeros.
        x.resize(static_cast<std::size_t>(c.keep));
        write_survey(x, c.extra_rows);
        write_text("s.toml", study_head + c.input + "\n");
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists("out"));
    }
}

// A blank cell is a reading not taken.
TEST(FittedInputs, BlankCellsAreSkipped)
{
    ScratchDir scratch;
    // P40 has nothing after its comma and P41 has two spaces. The fit must still count 40 values,
    // not 42, and the rows must not be refused as text.
    write_survey(survey(), "P40,\nP41,  \n");
    write_text("s.toml", study_head + "T = { fit = \"survey.csv\", dist = \"normal\" }\n");
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(json::parse(read_file("out/summary.json"))["study"]["inputs"]["T"]["fitted"]["values"], 40);
}

}  // namespace
}  // namespace dur::test
