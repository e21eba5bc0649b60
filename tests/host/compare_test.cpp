// durhost compare: assessments with the same evidence ranked by the log
// marginal likelihood each gives it; different evidence is refused.
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "analysis/assessment_ranking.h"
#include "host_test_support.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Replaces each occurrence in place. The search resumes after the inserted text, so a replacement
// that contains the pattern is not matched again. The pattern must not be empty: an empty one
// matches at every position and the loop would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The bundled assessment with model B, and the same with model A, at fewer
// samples; the depths beside them.
void write_assessments()
{
    const std::string studies = std::string(DUR_EXAMPLES) + "/studies/";
    // copy_file throws if depths.csv already exists, so this helper can run only once in a given
    // directory.
    fs::copy_file(studies + "sheltered_carbonation_depths.csv", "depths.csv");
    std::string text = read_file(studies + "sheltered_carbonation_assessment.toml");
    // 17 is the length of the text searched for. If the example no longer holds it, find gives
    // npos and replace throws, so the tests stop here rather than run at the full sample count.
    text.replace(text.find("samples = 1000000"), 17, "samples = 20000");
    replace_all(text, "sheltered_carbonation_depths.csv", "depths.csv");
    write_text("b.toml", text);
    // b.toml is already written, so this edit reaches a.toml alone; the two studies share their
    // evidence and sample count.
    text.replace(text.find("dorvelb_ti"), 10, "dorvela_ti");
    write_text("a.toml", text);
}

// The ranking alone: best first, equal log evidence in the order given, the
// Bayes factor against the best exp(log Z - log Z_best) (Kass and Raftery
// 1995), and an assessment without a marginal likelihood (updating nothing,
// or NaN) last with a factor of 0.
TEST(Compare, RankingIsByLogEvidenceWithBayesFactorsAgainstTheBest)
{
    auto updated = [](double log_evidence, bool collapsed) {
        host::UpdatedResults u;
        u.log_evidence = log_evidence;
        u.collapsed = collapsed;
        u.curve = {{40.0, 0.1, 1.5}, {50.0, 0.2, 0.8}};
        return u;
    };
    // Named objects, because the assessments below hold their addresses.
    const host::UpdatedResults weak = updated(-12.0, false), strong = updated(-10.0, false),
                               tied = updated(-10.0, true), undefined = updated(NAN, false);
    const host::Assessment given[] = {{&weak, 50.0}, {&strong, 60.0}, {nullptr, 70.0}, {&tied, 80.0},
                                      {&undefined, 90.0}};
    const std::vector<host::RankedAssessment> ranked = host::rank_assessments(given);
    ASSERT_EQ(ranked.size(), 5u);
    // Indices into given. 1 and 3 tie at -10 and keep their order, 0 follows at -12, then come 2
    // (null) and 4 (NaN), again in the order given.
    const std::size_t order[] = {1, 3, 0, 2, 4};
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(ranked[k].given, order[k]) << k;
    EXPECT_EQ(ranked[0].bayes_factor, 1.0);
    EXPECT_EQ(ranked[1].bayes_factor, 1.0);
    EXPECT_DOUBLE_EQ(ranked[2].bayes_factor, std::exp(-2.0));
    EXPECT_EQ(ranked[3].bayes_factor, 0.0);
    EXPECT_EQ(ranked[3].method, "none");
    EXPECT_EQ(ranked[4].bayes_factor, 0.0);
    // The NaN that went in comes out as minus infinity, a value that can be compared.
    EXPECT_EQ(ranked[4].log_evidence, -INFINITY);
    // The updated beta at the end of the grid, withheld where the weights
    // collapsed.
    EXPECT_EQ(ranked[0].beta_updated_at_end, 0.8);
    EXPECT_TRUE(std::isnan(ranked[1].beta_updated_at_end));
    // Third in rank is the weak assessment, given first with 50 years: the end year stays with its
    // own assessment through the sort.
    EXPECT_EQ(ranked[2].end_years, 50.0);
}

TEST(Compare, RanksByTheLogMarginalLikelihoodOfTheSameEvidence)
{
    ScratchDir scratch;
    write_assessments();
    const RunResult r = run_durhost({"compare", "b.toml", "a.toml", "-o", "out", "--threads", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const json c = json::parse(read_file("out/compare.json"));
    ASSERT_EQ(c["studies"].size(), 2u);
    EXPECT_EQ(c["evidence_items"], 8);
    const json& first = c["studies"][0];
    const json& second = c["studies"][1];
    // Only the order is checked, not which of the two models wins.
    EXPECT_GE(first["log_evidence"].get<double>(), second["log_evidence"].get<double>());
    EXPECT_EQ(first["bayes_factor_to_best"], 1.0);
    EXPECT_NEAR(second["bayes_factor_to_best"].get<double>(),
                std::exp(second["log_evidence"].get<double>() - first["log_evidence"].get<double>()), 1e-12);
    // Each figure is that study's own, from its own results folder.
    for (const json& s : c["studies"]) {
        const json own = json::parse(read_file("out/" + s["results"].get<std::string>() + "/summary.json"));
        EXPECT_EQ(own["updated"]["log_evidence"], s["log_evidence"]);
        EXPECT_EQ(own["updated"]["method"], s["method"]);
    }
    // Folder names join a number and the file's stem, here matching the order on the command line:
    // b.toml, then a.toml.
    EXPECT_TRUE(fs::exists("out/1-b/report.html"));
    EXPECT_TRUE(fs::exists("out/2-a/report.html"));
    EXPECT_NE(read_file("out/compare.csv").find("rank,study,method,log_evidence"), std::string::npos);
}

TEST(Compare, EvidenceThatDiffersIsRefusedWithTheItem)
{
    struct Case {
        const char* name;
        // Empty stands for the four base readings in reverse order.
        std::string other_depths;  // the second study's CSV
        // Empty means the comparison must be accepted.
        std::string expected;
    };
    const Case cases[] = {
        {"a reading that differs", "age,value\n25,0.031\n25,0.037\n25,0.034\n25,0.041\n",
         "its evidence differs from b.toml's: depth at 25 years, depth 0.041"},
        {"a reading fewer", "age,value\n25,0.031\n", "1 items of evidence, b.toml has"},
        {"the same readings in another order", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, since write_assessments copies depths.csv and a
        // leftover out would defeat the check that none was made.
        ScratchDir scratch;
        write_assessments();
        // Overwrites the copied readings with four known ones; b.toml still reads this file, while
        // a.toml is pointed at other.csv below.
        write_text("depths.csv", "age,value\n25,0.031\n25,0.037\n25,0.034\n25,0.040\n");
        std::string text = read_file("a.toml");
        replace_all(text, "depths.csv", "other.csv");
        text.replace(text.find("samples = 20000"), 15, "samples = 2000");
        write_text("a.toml", text);
        text = read_file("b.toml");
        text.replace(text.find("samples = 20000"), 15, "samples = 2000");
        write_text("b.toml", text);
        write_text("other.csv", c.other_depths.empty() ? "age,value\n25,0.040\n25,0.034\n25,0.037\n25,0.031\n"
                                                       : c.other_depths);
        const RunResult r = run_durhost({"compare", "b.toml", "a.toml", "-o", "out"});
        if (c.expected.empty()) {
            EXPECT_EQ(r.exit_code, 0) << r.output;
            // The accepted case ends here; the checks below are for refusals.
            continue;
        }
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find("a.toml: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
        // A refusal must come before any results folder is created.
        EXPECT_FALSE(fs::exists("out"));
    }
}

TEST(Compare, NeedsTwoStudiesWithEvidence)
{
    ScratchDir scratch;
    write_assessments();
    const RunResult one = run_durhost({"compare", "b.toml", "-o", "out"});
    EXPECT_EQ(one.exit_code, 2) << one.output;
    EXPECT_NE(one.output.find("compare needs at least two studies"), std::string::npos) << one.output;
    std::string text = read_file("b.toml");
    for (const char* key : {"evidence_file", "evidence_sd"}) {
        const auto at = text.find(key);
        // Erases from the key through its line break. The position is looked up anew for each key
        // because the previous erase shifts the text.
        text.erase(at, text.find('\n', at) + 1 - at);
    }
    write_text("none.toml", text);
    const RunResult none = run_durhost({"compare", "b.toml", "none.toml", "-o", "out"});
    EXPECT_EQ(none.exit_code, 2) << none.output;
    EXPECT_NE(none.output.find("none.toml: carries no evidence"), std::string::npos) << none.output;
    // Both refused runs named the same folder, so this one check covers the two.
    EXPECT_FALSE(fs::exists("out"));
}

}  // namespace
}  // namespace dur::test
