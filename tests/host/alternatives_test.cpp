// Costs in a study and `durhost alternatives`: the expected values against
// the samples, a depth's repairs against its curve, the paired
// differences of the bundled alternatives, and what is refused.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

using nlohmann::json;

std::string example(const std::string& name, std::size_t samples)
{
    std::string text = read_file(std::string(DUR_EXAMPLES) + "/alternatives/" + name);
    text.replace(text.find("samples = 100000"), 16, "samples = " + std::to_string(samples));
    return text;
}

// One repair at the limit (none after it within the horizon), costing 1,
// undiscounted: its expected present value is the share of samples that
// reach the limit by the horizon, which is Pf there on the curve: for a
// time result, and for a depth, whose first time at the cover is found by
// bisection over the grid.
TEST(Costs, OneRepairCostsPfAtTheHorizon)
{
    ScratchDir scratch;
    const std::string costs =
        "[costs]\nrepair = 1\nrepair_interval = 1000\ndiscount_rate = 0\nhorizon = 60\n";
    for (const char* study : {"marine_spray_chloride.toml", "sheltered_carbonation_model_a.toml"}) {
        SCOPED_TRACE(study);
        std::string text = read_file(std::string(DUR_EXAMPLES) + "/studies/" + study);
        text.replace(text.find("samples = 100000"), 16, "samples = 20000");
        if (std::string(study).find("carbonation") != std::string::npos)
            text.replace(text.find("dorvela_ti"), 10, "dorvela_xc");
        write_text("s.toml", text + costs);
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const json s = json::parse(read_file("out/summary.json"));
        double pf = -1.0;
        for (const json& point : s["curve"])
            if (point["t_years"].get<double>() == 60.0)
                pf = point["Pf"];
        EXPECT_NEAR(s["costs"]["repair"]["mean"].get<double>(), pf, 1e-12);
        EXPECT_NEAR(s["costs"]["expected_repairs"].get<double>(), pf, 1e-12);
        EXPECT_EQ(read_file("out/cost.csv").substr(0, 43), "year,initial,protection,repair,total,cumula");
    }
}

// How the money is discounted is said whole where a figure is printed:
// with inflation as high as the discount rate nothing is discounted, and
// "at 3 %" alone would say otherwise.
TEST(Costs, TheConsoleNamesTheDiscountAndTheInflation)
{
    ScratchDir scratch;
    const std::string base = example("deck_45mm_cover.toml", 1000);
    struct Case {
        const char* name;
        std::string inflation;
        std::string says;
    };
    const Case cases[] = {
        {"real", "", "at a real discount rate of 3 %"},
        {"inflated", "inflation = 0.03\n", "at a discount rate of 3 % with costs rising 3 % a year (net 0 % a year)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = base;
        text.replace(text.find("discount_rate = 0.03\n"), 21, "discount_rate = 0.03\n" + c.inflation);
        write_text("a.toml", text);
        write_text("b.toml", text);
        const RunResult study = run_durhost({"study", "a.toml", "-o", "one"});
        ASSERT_EQ(study.exit_code, 0) << study.output;
        EXPECT_NE(study.output.find("life-cycle cost over 100 years " + c.says), std::string::npos) << study.output;
        const RunResult both = run_durhost({"alternatives", "a.toml", "b.toml", "-o", "two"});
        ASSERT_EQ(both.exit_code, 0) << both.output;
        EXPECT_NE(both.output.find("over 100 years " + c.says + ":"), std::string::npos) << both.output;
        EXPECT_NE(read_file("two/report.html").find(c.says), std::string::npos);
    }
}

// A member's repairs are its extent: each cell that reaches the limit is
// repaired once, so that undiscounted repairs cost the mean extent at the
// horizon, per m² or per element alike (the first cost's basis), however
// short the repair interval (yearly here: a cell repaired again every year
// cost 13 times as much).
TEST(Costs, AMembersRepairsAreItsExtent)
{
    ScratchDir scratch;
    std::string deck = read_file(std::string(DUR_EXAMPLES) + "/studies/deck_spray_extent.toml");
    deck.replace(deck.find("realisations = 10000"), 20, "realisations = 200");
    for (const char* unit : {"element", "m2"}) {
        SCOPED_TRACE(unit);
        write_text("d.toml", deck + "\n[costs]\nunit = \"" + unit +
                                 "\"\ninitial = 10\nrepair = 1\nrepair_interval = 1\ndiscount_rate = 0\nhorizon = 60\n");
        const RunResult r = run_durhost({"study", "d.toml", "-o", "out"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const json s = json::parse(read_file("out/summary.json"));
        ASSERT_EQ(s["member"]["nan_cells"], 0);
        double extent = -1.0;
        for (const json& point : s["member"]["extent"])
            if (point["t_years"].get<double>() == 60.0)
                extent = point["mean"];
        EXPECT_GT(extent, 0.0);
        EXPECT_NEAR(s["costs"]["repair"]["mean"].get<double>(), extent, 1e-12);
        EXPECT_NEAR(s["costs"]["total"]["mean"].get<double>(), 10.0 + extent, 1e-12);
        EXPECT_EQ(s["costs"]["samples"], 200);
        EXPECT_EQ(s["costs"]["from"], "realisations of the member");
    }
}

// Cells without a result leave the extent and the costs alike: both are
// of the cells that give one. The model gives none for x < 0, a quarter
// of the cells.
TEST(Costs, AMembersCostsAreOfItsCellsWithAResult)
{
    ScratchDir scratch;
    write_text("m.toml", "samples = 100\nseed = 3\ntime = { start = 0, end = 60, step = 1 }\n[model]\nlibrary = \"" +
                             textbook_models +
                             "\"\nexport = \"nan_below_zero\"\ninputs = [\"x\"]\nresult = \"time\"\n[inputs]\n"
                             "x = { dist = \"normal\", mean = 20, sd = 30 }\n[member]\nlength = 10\nwidth = 5\n"
                             "cell = 0.5\nfields = [\"x\"]\ncorrelation = \"exponential\"\ncorrelation_length = 1\n"
                             "realisations = 200\n[costs]\nunit = \"element\"\nrepair = 1\nrepair_interval = 10\n"
                             "discount_rate = 0\nhorizon = 60\n");
    const RunResult r = run_durhost({"study", "m.toml", "-o", "out"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json s = json::parse(read_file("out/summary.json"));
    EXPECT_GT(s["member"]["nan_cells"].get<int>(), 0);
    double extent = -1.0;
    for (const json& point : s["member"]["extent"])
        if (point["t_years"].get<double>() == 60.0)
            extent = point["mean"];
    EXPECT_GT(extent, 0.5);
    EXPECT_NEAR(s["costs"]["repair"]["mean"].get<double>(), extent, 1e-12);
}

// The expected repair present value is the mean over the samples of its
// closed form, each sample's limit time from samples.csv.
TEST(Costs, ExpectedRepairValueIsTheMeanOfTheSamples)
{
    ScratchDir scratch;
    write_text("a.toml", example("deck_45mm_cover.toml", 5000));
    const RunResult r = run_durhost({"study", "a.toml", "-o", "out", "--keep-samples"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json s = json::parse(read_file("out/summary.json"));
    std::istringstream samples(read_file("out/samples.csv"));
    std::string line;
    std::getline(samples, line);
    double sum = 0.0;
    std::size_t n = 0;
    while (std::getline(samples, line)) {
        const double t = std::stod(line.substr(line.rfind(',') + 1));
        for (double at = t; at <= 100.0; at += 10.0)
            sum += 380.0 * 0.10 * std::pow(1.03, -at);
        ++n;
    }
    ASSERT_EQ(n, 5000u);
    EXPECT_NEAR(s["costs"]["repair"]["mean"].get<double>(), sum / static_cast<double>(n), 1e-9);
}

// The bundled alternatives on common random numbers: the band of each
// difference is narrower than the two totals' bands would give together,
// and the ranking is by the expected total.
TEST(Alternatives, PairedDifferencesOfTheBundledDeck)
{
    ScratchDir scratch;
    for (const char* name : {"deck_45mm_cover.toml", "deck_60mm_cover.toml", "deck_45mm_membrane.toml"})
        write_text(name, example(name, 20000));
    const RunResult r = run_durhost({"alternatives", "deck_45mm_cover.toml", "deck_60mm_cover.toml",
                                     "deck_45mm_membrane.toml", "--names", "45 mm", "60 mm", "membrane", "-o", "alt"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json a = json::parse(read_file("alt/alternatives.json"));
    const json& list = a["alternatives"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(a["cheapest"], list[0]["name"]);
    EXPECT_TRUE(list[0]["difference"].is_null());
    for (std::size_t k = 1; k < list.size(); ++k) {
        SCOPED_TRACE(list[k]["name"].get<std::string>());
        EXPECT_GE(list[k]["total"]["mean"].get<double>(), list[0]["total"]["mean"].get<double>());
        const double paired = list[k]["difference"]["band"][1].get<double>() - list[k]["difference"]["band"][0].get<double>();
        const double se_a = list[0]["total"]["se"], se_b = list[k]["total"]["se"];
        const double independent = 2.0 * 1.959963984540054 * std::sqrt(se_a * se_a + se_b * se_b);
        EXPECT_LT(paired, independent);
        EXPECT_NEAR(list[k]["difference"]["mean"].get<double>(),
                    list[k]["total"]["mean"].get<double>() - list[0]["total"]["mean"].get<double>(), 1e-9);
        const double p = list[k]["p_cheaper"];
        EXPECT_GT(p, 0.5);
        EXPECT_LE(p, 1.0);
    }
    // Each alternative's own folder, and the side-by-side files.
    for (const char* file : {"alternatives.csv", "report.html", "results.xlsx", "1-deck_45mm_cover/summary.json",
                             "3-deck_45mm_membrane/cost.csv"})
        EXPECT_TRUE(file_exists("alt/" + std::string(file))) << file;
    // The first alternative draws what it draws alone.
    ASSERT_EQ(run_durhost({"study", "deck_45mm_cover.toml", "-o", "alone"}).exit_code, 0);
    EXPECT_EQ(json::parse(read_file("alone/summary.json"))["costs"],
              json::parse(read_file("alt/1-deck_45mm_cover/summary.json"))["costs"]);
}

// Alternatives are compared over one grid, horizon and rate: one that
// differs is refused at its line, naming the key; nothing is written.
TEST(Alternatives, RefusesWhatCannotBeCompared)
{
    ScratchDir scratch;
    const std::string base = example("deck_45mm_cover.toml", 1000);
    struct Case {
        const char* name;
        std::string from, to, says;
    };
    const Case cases[] = {
        {"horizon", "horizon = 100", "horizon = 80", "horizon 80 differs from a.toml's 100"},
        {"rate", "discount_rate = 0.03", "discount_rate = 0.02", "discount_rate 0.02 differs"},
        {"grid", "time = { start = 0, end = 100, step = 1 }", "time = { start = 0, end = 100, step = 2 }",
         "time { start = 0, end = 100, step = 2 } differs"},
        {"samples", "samples = 1000", "samples = 2000", "samples 2000 differs"},
        // Each alternative would stop at a sample count of its own.
        {"target_cov", "samples = 1000", "samples = 1000\ntarget_cov = 0.05", "target_cov stops each alternative"},
    };
    write_text("a.toml", base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string other = base;
        ASSERT_NE(other.find(c.from), std::string::npos);
        other.replace(other.find(c.from), c.from.size(), c.to);
        write_text("b.toml", other);
        const RunResult r = run_durhost({"alternatives", "a.toml", "b.toml", "-o", "alt"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find("b.toml:"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_FALSE(file_exists("alt"));
    }
    std::string without = base;
    without.erase(without.find("[costs]"), without.find("[[correlation]]") - without.find("[costs]"));
    write_text("c.toml", without);
    const RunResult r = run_durhost({"alternatives", "a.toml", "c.toml", "-o", "alt"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("c.toml:1: an alternative needs a [costs] table"), std::string::npos) << r.output;
}

// Two options with the same limit times where both have one, the second 1
// cheaper at the start; its model gives NaN for a quarter of the samples
// (x < 0). Compared over their own samples each, the first looked the
// cheaper; paired over the samples both have, the second is cheaper by
// exactly 1 in every one, and the left-out samples are named.
TEST(Alternatives, RankedOverTheSamplesEveryAlternativeHas)
{
    ScratchDir scratch;
    const std::string a = "samples = 4000\nseed = 2\ntime = { start = 0, end = 100, step = 1 }\n[model]\nlibrary = \"" +
                          textbook_models +
                          "\"\nexport = \"cover_margin\"\ninputs = [\"x\", \"one\"]\nresult = \"time\"\n[inputs]\n"
                          "x = { dist = \"normal\", mean = 20, sd = 30 }\none = 1\n[costs]\ninitial = 11\nrepair = 100\n"
                          "repair_interval = 10\ndiscount_rate = 0.03\nhorizon = 100\n";
    std::string b = a;
    b.replace(b.find("cover_margin"), 12, "nan_below_zero");
    const std::string two = "[\"x\", \"one\"]";
    b.replace(b.find(two), two.size(), "[\"x\"]");
    b.erase(b.find("one = 1\n"), 8);
    b.replace(b.find("initial = 11"), 12, "initial = 10");
    write_text("a.toml", a);
    write_text("b.toml", b);
    const RunResult r = run_durhost({"alternatives", "a.toml", "b.toml", "-o", "alt"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json j = json::parse(read_file("alt/alternatives.json"));
    EXPECT_EQ(j["cheapest"], "b");
    const std::size_t left_out = j["alternatives"][0]["samples_without_total"].get<std::size_t>();
    EXPECT_GT(left_out, 800u);  // P(x < 0) = Φ(-2/3) = 0.25
    EXPECT_LT(left_out, 1200u);
    EXPECT_EQ(j["paired_samples"].get<std::size_t>(), 4000 - left_out);
    const json& second = j["alternatives"][1];
    EXPECT_EQ(second["name"], "a");
    EXPECT_EQ(second["difference"]["mean"].get<double>(), 1.0);
    EXPECT_EQ(second["difference"]["band"][0].get<double>(), 1.0);
    EXPECT_EQ(second["difference"]["band"][1].get<double>(), 1.0);
    EXPECT_EQ(second["p_cheaper"].get<double>(), 1.0);
    EXPECT_EQ(second["total"]["mean"].get<double>() - j["alternatives"][0]["total"]["mean"].get<double>(), 1.0);
    EXPECT_NE(r.output.find("b: " + std::to_string(left_out) + " of 4000 samples have no total"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("over the " + std::to_string(4000 - left_out) + " samples that have a total in every"),
              std::string::npos);
    EXPECT_EQ(j["warnings"].size(), 2u);

    // Almost every sample without a total: no ranking at all, and why.
    std::string rare = b;
    rare.replace(rare.find("mean = 20"), 9, "mean = -80");
    write_text("b.toml", rare);
    const RunResult w = run_durhost({"alternatives", "a.toml", "b.toml", "-o", "alt2"});
    ASSERT_EQ(w.exit_code, 0) << w.output;
    const json none = json::parse(read_file("alt2/alternatives.json"));
    EXPECT_TRUE(none["cheapest"].is_null());
    for (const json& alternative : none["alternatives"]) {
        EXPECT_TRUE(alternative["total"]["mean"].is_null());
        EXPECT_TRUE(alternative["difference"].is_null());
        EXPECT_TRUE(alternative["p_cheaper"].is_null());
    }
    EXPECT_NE(w.output.find("no ranking: "), std::string::npos) << w.output;
}

// The bundled deck as a member of 50 cells and 300 realisations, costed.
std::string costed_member()
{
    std::string member = read_file(std::string(DUR_EXAMPLES) + "/studies/deck_spray_extent.toml");
    member.replace(member.find("cell = 0.5"), 10, "cell = 2.0");
    member.replace(member.find("realisations = 10000"), 20, "realisations = 300");
    return member + "[costs]\ninitial = 45\nrepair = 380\nrepair_interval = 10\ndiscount_rate = 0.03\nhorizon = 100\n";
}

// Common random numbers by name: a study against itself with a negligible
// random input added before its correlated w and c (csat, sd 1e-9) differs
// by next to nothing in every sample, the member's realisations too. The
// correlations' reordering and a member's draws followed the inputs'
// positions, and the band was ±0.15.
TEST(Alternatives, ANegligibleInputAddedMovesNoSharedDraw)
{
    ScratchDir scratch;
    const std::string member = costed_member();
    struct Case {
        const char* name;
        std::string study;
    };
    const Case cases[] = {{"a point", example("deck_45mm_cover.toml", 2000)}, {"a member", member}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string with = c.study;
        with.replace(with.find("csat  = 10"), 10, "csat  = { dist = \"normal\", mean = 10, sd = 1e-9 }");
        write_text("a.toml", c.study);
        write_text("b.toml", with);
        const RunResult r = run_durhost({"alternatives", "a.toml", "b.toml", "-o", "alt"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const json j = json::parse(read_file("alt/alternatives.json"));
        const json& second = j["alternatives"][1];
        EXPECT_LT(std::abs(second["difference"]["mean"].get<double>()), 1e-6);
        EXPECT_LT(std::abs(second["difference"]["band"][0].get<double>()), 1e-6);
        EXPECT_LT(std::abs(second["difference"]["band"][1].get<double>()), 1e-6);
        std::filesystem::remove_all("alt");
    }
}

// What cannot be paired sample by sample is refused before anything runs.
TEST(Alternatives, RefusesMembersThatCannotBePaired)
{
    ScratchDir scratch;
    const std::string member = costed_member();
    std::string more = member;
    more.replace(more.find("realisations = 300"), 18, "realisations = 400");
    std::string point = member.substr(0, member.find("[member]")) + member.substr(member.find("[costs]"));
    write_text("member.toml", member);
    write_text("more.toml", more);
    write_text("point.toml", point);
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        std::string says;
    };
    const Case cases[] = {
        {"a member against a point", "member.toml", "point.toml",
         "point.toml:1: a point study cannot be paired with member.toml, which is a member"},
        {"a point against a member", "point.toml", "member.toml", "member.toml:45: a member cannot be paired"},
        {"other realisations", "member.toml", "more.toml", "more.toml:45: realisations 400 differs from member.toml's 300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_durhost({"alternatives", c.first, c.second, "-o", "alt"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_FALSE(file_exists("alt"));
    }
}

}  // namespace
}  // namespace dur::test
