// A network of elements: the elements' CSV, each element's own study and
// seed, the count of elements past the target, the queue's answers, and
// durhost network from the outside.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <thread>

#include <boost/math/distributions/binomial.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "network/crossing_count.h"
#include "network/network_inputs.h"
#include "network/slurm_jobs.h"
#include "network/slurm_network.h"
#include "network/slurm_queue.h"
#include "platform/host_error.h"
#include "published_check.h"
#include "scratch_dir.h"
#include "study/element_study.h"
#include "study/element_table.h"
#include "study/network_file.h"
#include "study/study_file.h"

namespace dur::test {
namespace {

namespace fs = std::filesystem;
using host::InputError;

// A small chloride study: cover and cs random, the rest fixed.
const char* const base_text = R"(export = "Mirkast_ti"
samples = 2000
method = "lhs"
seed = 5
time = { start = 0, end = 60, step = 1 }
[inputs]
cover = { dist = "normal", mean = 50, sd = 8 }
cs    = { dist = "lognormal", mean = 3.0, sd = 0.9 }
cth   = { dist = "truncated_normal", mean = 0.6, sd = 0.15, min = 0.2, max = 1.2 }
csat = 10
D0 = 2.03e-9
w = 165
c = 360
)";

// Parses afresh on each call, so a test can hold several studies that share no state. The second
// argument is the name that error messages cite, as in "base.toml:"; no file of that name has to
// exist here.
host::Study base_study() { return host::parse_study(base_text, "base.toml"); }

// The base study with its grid starting at `start` years.
host::Study base_starting_at(double start)
{
    // The 9 is the length of "start = 0", so this edit depends on how base_text is spelt: if the
    // text were not found, replace would throw std::out_of_range. A start of 30 gives "start =
    // 30.000000", since std::to_string writes six decimals.
    std::string text = base_text;
    text.replace(text.find("start = 0"), 9, "start = " + std::to_string(start));
    return host::parse_study(text, "base.toml");
}

// Returns the refusal's message, or an empty string when the table is accepted. An accepted table
// therefore fails a starts_with check against a non-empty text. An exception of another type is
// not caught and fails the test by itself.
std::string error_of(const std::string& csv, double start = 0.0)
{
    try {
        host::parse_element_table(csv, "elements.csv", base_starting_at(start));
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

// One refused table and the beginning of its message. Only the cases about a grid that starts late
// give the last field; the others take its default of 0.
struct BadElements {
    const char* name;
    const char* csv;
    const char* expected;  // the whole message starts "elements.csv:LINE: "
    double start = 0.0;    // where the base study's grid starts
};

const BadElements bad_elements[] = {
    {"no id column", "age,cover.mean\n10,45\n", "elements.csv:1: no id column"},
    {"unknown column", "id,colour\nA,1\n", "elements.csv:1: column \"colour\": Mirkast_ti has no input \"colour\""},
    {"unknown parameter", "id,cover.mode\nA,1\n", "elements.csv:1: column \"cover.mode\": the normal distribution"},
    {"random input without parameter", "id,cover\nA,50\n", "elements.csv:1: column \"cover\": cover is random"},
    {"parameter of a fixed input", "id,w.mean\nA,50\n", "elements.csv:1: column \"w.mean\": w is deterministic"},
    {"the time", "id,t\nA,50\n", "elements.csv:1: column \"t\": t is the time"},
    {"a column twice", "id,age,age\nA,1,2\n", "elements.csv:1: column 3: \"age\" is given twice"},
    {"an input by two names", "id,cover.mean,p1.mean\nA,40,45\n",
     "elements.csv:1: column 3: \"p1.mean\" is the same input as \"cover.mean\" (column 2)"},
    {"a fixed input by two names", "id,p7,w\nA,160,170\n",
     "elements.csv:1: column 3: \"w\" is the same input as \"p7\" (column 2)"},
    {"x without y", "id,x\nA,1\n", "elements.csv:1: x and y give where an element stands"},
    {"duplicate id", "id,age\nA,1\nB,2\nA,3\n", "elements.csv:4: column id: duplicate id \"A\" (first on line 2)"},
    {"id that is a path", "id,age\n../up,1\n", "elements.csv:2: column id: \"../up\" cannot name an element's folder"},
    {"hidden id", "id,age\n.A,1\n", "elements.csv:2: column id: \".A\" cannot name"},
    {"empty id", "id,age\n,1\n", "elements.csv:2: column id: \"\" cannot name"},
    {"not a number", "id,cover.mean\nA,4x\n", "elements.csv:2: column cover.mean: 4x is not a number"},
    {"age beyond the grid", "id,age\nA,61\n", "elements.csv:2: column age: 61 years lies outside the base study's"},
    {"negative age", "id,age\nA,-1\n", "elements.csv:2: column age: -1 years lies outside"},
    {"service life zero", "id,service_life\nA,0\n", "elements.csv:2: column service_life: 0 years must be greater"},
    // Pf today is read from the grid: one that starts later has none.
    {"age before the grid", "id,age\nA,5\n",
     "elements.csv:2: column age: 5 years lies outside the base study's time grid (30 to 60); start time.start", 30.0},
    {"no age before the grid", "id,cover.mean\nA,45\n",
     "elements.csv:2: an element without an age is new today (0 years), before the base study's time grid, which "
     "starts at 30 years", 30.0},
    {"service life before the grid", "id,age,service_life\nA,40,20\n",
     "elements.csv:2: column service_life: 20 years must be greater than 0 and within the base study's time grid (30 "
     "to 60)", 30.0},
    {"too few fields", "id,age\nA\n", "elements.csv:2: 1 fields where the header has 2"},
    {"header only", "id,age\n", "elements.csv:1: no elements after the header"},
    {"empty", "", "elements.csv:1: an empty file"},
};

class ElementTableErrors : public ::testing::TestWithParam<BadElements> {};

// The comparison is by prefix, so an expected text may stop before details that are free to
// change, but the file, line and column have to be exact.
TEST_P(ElementTableErrors, NameTheLineTheColumnAndWhatWasExpected)
{
    const std::string message = error_of(GetParam().csv, GetParam().start);
    EXPECT_TRUE(message.starts_with(GetParam().expected)) << message;
}

INSTANTIATE_TEST_SUITE_P(Network, ElementTableErrors, ::testing::ValuesIn(bad_elements), CaseName{});

std::string element_error(const std::string& csv, std::size_t index)
{
    // Parsed outside the try block: a table that is itself refused escapes as an exception and
    // fails the test, and is not mistaken for an error of the element.
    const host::ElementTable table = host::parse_element_table(csv, "elements.csv", base_study());
    try {
        host::element_study(base_study(), table, index);
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

TEST(ElementStudy, AValueTheInputRefusesNamesTheLineAndColumn)
{
    EXPECT_TRUE(element_error("id,w\nA,165\nB,-3\n", 1).starts_with(
        "elements.csv:3: column w: w = -3 is inadmissible for Mirkast_ti"))
        << element_error("id,w\nA,165\nB,-3\n", 1);
    EXPECT_TRUE(element_error("id,cover.sd\nA,-2\n", 0).starts_with("elements.csv:2: column cover.sd: cover: sd must"));
    // min and max change together: each alone would cross the other.
    EXPECT_EQ(element_error("id,cth.min,cth.max\nA,1.5,2.5\n", 0), "");
    // The rule broken here relates two columns, so the message names both of them.
    EXPECT_TRUE(element_error("id,cth.min,cth.max\nA,2.5,1.5\n", 0).starts_with(
        "elements.csv:2: column cth.min, cth.max: cth: min must be less than max"));
    // The prefix ends before the reason, so the test fixes where an unreadable evidence file is
    // reported and not how the failure is worded.
    EXPECT_TRUE(element_error("id,evidence_file\nA,missing.csv\n", 0).starts_with(
        "elements.csv:2: column evidence_file: "));
}

TEST(ElementStudy, TakesItsValuesAndASeedOfItsOwnWhateverTheOtherRows)
{
    const host::Study base = base_study();
    // The last field of row A and the middle one of row B are blank. A blank field leaves the base
    // study's value in force, so A keeps w = 165 and B keeps the cover mean of 50.
    const host::ElementTable both =
        host::parse_element_table("id,cover.mean,w\nA,40,\nB,,170\n", "elements.csv", base);
    // B again, with the columns swapped, another file name and row 0 in place of row 1. If any of
    // these entered its values or its seed, the comparisons with b below would fail.
    const host::ElementTable alone = host::parse_element_table("id,w,cover.mean\nB,170,\n", "other.csv", base);
    const host::Study a = host::element_study(base, both, 0);
    const host::Study b = host::element_study(base, both, 1);
    const host::Study b_alone = host::element_study(base, alone, 0);
    // The random input at index 0 is cover, the first one listed in base_text. Its mean shows
    // whether the row's value or the base's was taken.
    EXPECT_EQ(a.random[0].distribution.parameters().at("mean"), 40.0);
    EXPECT_EQ(b.random[0].distribution.parameters().at("mean"), 50.0);  // blank: the base's
    EXPECT_EQ(b.fixed, b_alone.fixed);
    EXPECT_EQ(b.seed, b_alone.seed);
    // The seed follows from the base study's seed, 5, and the id alone. This is what lets an
    // element be run again by itself with the same samples.
    EXPECT_EQ(b.seed, host::element_seed(5, "B"));
    EXPECT_NE(a.seed, b.seed);
    // The base seed has to matter as well: otherwise changing it in the study would leave each
    // element's samples as they were.
    EXPECT_NE(host::element_seed(5, "B"), host::element_seed(6, "B"));
    // Pinned: a stored network's elements must draw the same samples in
    // every later version (FNV-1a of "pier01", then SplitMix64's finaliser).
    EXPECT_EQ(host::element_seed(1, "pier01"), 17543330489176800377ULL);
}

TEST(ElementStudy, EvidenceLaterThanTheElementsAgeIsRefused)
{
    ScratchDir scratch;
    write_text("late.csv", "age,value,sd\n30,20,3\n");
    // The message names the line of the evidence file, where the observation stands, and not the
    // element's row.
    EXPECT_TRUE(element_error("id,age,evidence_file\nA,25,late.csv\n", 0).starts_with(
        "late.csv:2: evidence at age 30 years is later than the element's age today, 25 years"))
        << element_error("id,age,evidence_file\nA,25,late.csv\n", 0);
    // Evidence of the same age as the element is accepted: 30 is not later than 30. Only a
    // strictly later age is refused.
    EXPECT_EQ(element_error("id,age,evidence_file\nA,30,late.csv\n", 0), "");
    // The base study's own inspections, taken by an element younger than
    // them, are refused alike.
    const host::Study inspected = host::parse_study(
        std::string(base_text) + "[[evidence]]\nkind = \"no_initiation\"\nage = 40\n", "base.toml");
    // The inspection at age 40 lies in the future for A, aged 10, and in the past for B, aged 45.
    // One table thus covers both the refusal and the acceptance.
    const host::ElementTable young = host::parse_element_table("id,age\nA,10\nB,45\n", "elements.csv", inspected);
    std::string message;
    try {
        host::element_study(inspected, young, 0);
    } catch (const InputError& e) {
        message = e.what();
    }
    // Searched for inside the message, because the message begins with the base study, where the
    // evidence is written, and adds the element's row in parentheses.
    EXPECT_NE(message.find("evidence at age 40 years is later than the element's age today, 10 years "
                           "(elements.csv:2)"),
              std::string::npos)
        << message;
    EXPECT_TRUE(message.starts_with("base.toml:")) << message;
    EXPECT_NO_THROW(host::element_study(inspected, young, 1));
}

TEST(NetworkFile, ErrorsNameTheLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"elements = \"e.csv\"\n", "net.toml:1: a network needs study"},
        {"study = \"s.toml\"\nelements = \"e.csv\"\ncolour = 1\n", "net.toml:3: unknown key \"colour\""},
        {"study = \"s.toml\"\nelements = \"e.csv\"\nplots = \"some\"\n", "net.toml:3: plots must be"},
        {"study = \"s.toml\"\nelements = \"e.csv\"\nyear = 2026.5\n", "net.toml:3: year must be"},
        {"study = \"s.toml\"\nelements = \"e.csv\"\nhorizon = -1\n", "net.toml:3: horizon must be"},
        {"study = 3\nelements = \"e.csv\"\n", "net.toml:1: study must be the name of a file"},
    };
    // The message is declared afresh in each turn, so a text that is wrongly accepted leaves it
    // empty and cannot pass on the message of the case before.
    for (const auto& [text, expected] : cases) {
        std::string message;
        try {
            host::parse_network(text, "net.toml");
        } catch (const InputError& e) {
            message = e.what();
        }
        EXPECT_TRUE(message.starts_with(expected)) << text << "\n" << message;
    }
    // File names in a network file are relative to the folder of that file, not to the current
    // folder, so "s.toml" in dir/net.toml becomes dir/s.toml. The text is given directly, so
    // neither file has to exist.
    const host::Network n = host::parse_network("study = \"s.toml\"\nelements = \"e.csv\"\n", "dir/net.toml");
    EXPECT_EQ(n.study_path(), fs::path("dir/s.toml"));
    EXPECT_EQ(n.elements_path(), fs::path("dir/e.csv"));
}

// The exact Poisson-binomial distribution by the usual recursion over the
// trials: the reference for the refined normal approximation.
std::vector<double> poisson_binomial_pmf(const std::vector<double>& p)
{
    // With no trials the count is certainly 0. Each trial of probability q then adds one possible
    // count: the mass at k stays with 1 - q and moves to k + 1 with q. For p = {0.3, 0.5} the
    // vector goes {1}, {0.7, 0.3}, {0.35, 0.5, 0.15}.
    std::vector<double> pmf = {1.0};
    for (double q : p) {
        std::vector<double> next(pmf.size() + 1, 0.0);
        for (std::size_t k = 0; k < pmf.size(); ++k) {
            next[k] += pmf[k] * (1.0 - q);
            next[k + 1] += pmf[k] * q;
        }
        // The new row replaces the old one only after the inner loop, since each entry of the next
        // row draws on two neighbouring entries of the old one.
        pmf = next;
    }
    return pmf;
}

// The smallest count whose cumulative probability reaches q. For {0.35, 0.5, 0.15} the sums are
// 0.35, 0.85 and 1, so q = 0.05 gives 0 and q = 0.95 gives 2.
std::uint64_t exact_quantile(const std::vector<double>& pmf, double q)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < pmf.size(); ++k)
        if ((sum += pmf[k]) >= q)
            return k;
    // Reached only if rounding leaves the whole sum just below q. The largest possible count is
    // then the answer.
    return pmf.size() - 1;
}

// The approximation needs sums over the trials and not the list itself: for independent trials the
// mean, the variance and the third central moment of the count are the sums of those of the
// trials. For 200 elements of Pf 0.3 they are 60, 42 and 16.8. At Pf 0.5 the third moment is 0, as
// the count is symmetric.
std::uint64_t approximate_quantile(const std::vector<double>& p, double q)
{
    double mean = 0, variance = 0, third = 0;
    for (double x : p) {
        mean += x;
        variance += x * (1 - x);
        third += x * (1 - x) * (1 - 2 * x);
    }
    return host::poisson_binomial_quantile(q, mean, variance, third, p.size());
}

TEST(CrossingCount, BandMatchesTheBinomialWhereEveryPfIsTheSame)
{
    // Equal probabilities: the count is binomial (closed form by Boost).
    for (const auto& [n, p] : std::vector<std::pair<int, double>>{{200, 0.3}, {1000, 0.05}, {50, 0.5}}) {
        const std::vector<double> ps(static_cast<std::size_t>(n), p);
        const boost::math::binomial_distribution<double> exact(n, p);
        for (double q : {0.05, 0.95}) {
            // The smallest k with P(N <= k) >= q.
            std::uint64_t k = 0;
            // The loop ends at k = n at the latest, where the distribution function is 1. It is
            // the same definition of a quantile as exact_quantile uses, so both references can be
            // set against the approximation.
            while (boost::math::cdf(exact, static_cast<double>(k)) < q)
                ++k;
            // The tolerance is 0: in these three cases the approximation has to give the very same
            // integer, not a neighbour.
            expect_published("binomial quantile (closed form)",
                             "the count's " + std::to_string(std::lround(q * 100)) + " % quantile, " +
                                 std::to_string(n) + " elements of Pf " + std::to_string(p),
                             static_cast<double>(k), static_cast<double>(approximate_quantile(ps, q)), 0.0);
        }
    }
}

TEST(CrossingCount, BandWithinOneOfTheExactPoissonBinomial)
{
    // Hong (2013) finds the refined normal approximation good to about 0.01
    // in the distribution function for a few dozen trials or more: the
    // quantiles then differ by at most one.
    std::mt19937_64 random(42);
    // The standard fixes the numbers of std::mt19937_64 but not how a distribution turns them into
    // doubles. The draws repeat from run to run with one standard library, and may differ with
    // another.
    std::uniform_real_distribution<double> uniform(0.0, 0.4);
    int equal = 0;
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<double> p(100);
        for (double& x : p)
            x = uniform(random);
        const std::vector<double> pmf = poisson_binomial_pmf(p);
        for (double q : {0.05, 0.95}) {
            // Cast to a signed type before the subtraction below: with unsigned counts, a
            // difference of -1 would wrap round to a huge number.
            const auto exact = static_cast<long>(exact_quantile(pmf, q));
            const auto approximate = static_cast<long>(approximate_quantile(p, q));
            // The first three draws go through expect_published with a tolerance of 1; the others
            // are held to the same bound by a plain check.
            if (trial < 3)
                expect_published("exact Poisson-binomial by recursion; Hong (2013) refined normal approximation",
                                 "the count's " + std::to_string(std::lround(q * 100)) +
                                     " % quantile, 100 elements of Pf uniform on (0, 0.4), draw " +
                                     std::to_string(trial),
                                 static_cast<double>(exact), static_cast<double>(approximate), 1.0);
            else
                EXPECT_LE(std::abs(exact - approximate), 1) << trial << " " << q;
            equal += exact == approximate ? 1 : 0;
        }
    }
    // 20 draws with two quantiles each make 40 comparisons. At most four may differ at all, so an
    // approximation that is steadily off by one fails here although it passes each single check.
    EXPECT_GE(equal, 36);  // of 40
}

TEST(CrossingCount, CountsElementsPastTheTargetYearByYear)
{
    // Two elements: Pf rises linearly over their grids, one ten years older.
    host::ElementCurve curve;
    // Pf is the age divided by 100, which makes the expected figures easy to work out by hand. The
    // grid to 40 years covers the greatest age needed, 5.5 + 10 = 15.5 years.
    for (int t = 0; t <= 40; ++t) {
        curve.t.push_back(t);
        curve.pf.push_back(t / 100.0);
    }
    // The arguments are the horizon in years and the target reliability index. The index 1.3
    // becomes a probability by the standard normal distribution: Phi(-1.3) = 0.0968.
    host::CrossingCount count(10.0, 1.3);  // Pf target 0.0968
    // The second argument is the element's age today: the curve is read at that age plus the years
    // from today. The same curve can therefore serve elements of different ages.
    count.add(curve, 0.0);
    count.add(curve, 5.5);
    const std::vector<host::CountAtYear> years = count.counts();
    // Year 0 counts as well, so a horizon of 10 gives 11 entries. This is an ASSERT because the
    // lines below index up to 10.
    ASSERT_EQ(years.size(), 11u);
    EXPECT_EQ(years[0].past_target, 0u);
    EXPECT_EQ(years[4].past_target, 0u);   // the older at 9.5 years: Pf 0.095
    // An age of 10.5 lies between two points of the grid. Its Pf of 0.105, interpolated between
    // 0.10 and 0.11, is past the target of 0.0968.
    EXPECT_EQ(years[5].past_target, 1u);   // the older at 10.5 years; the younger at 5
    EXPECT_EQ(years[9].past_target, 1u);   // the younger at 9 years: Pf 0.09
    EXPECT_EQ(years[10].past_target, 2u);
    // The expected count is the sum of the elements' Pf in that year, whether or not they are past
    // the target: 0.10 at age 10 and 0.155 at age 15.5.
    EXPECT_DOUBLE_EQ(years[10].expected, 0.10 + 0.155);
}

// The count's sums are the same bits whatever the order of the elements'
// rows: 60 elements of various ages, added in order and reversed and
// shuffled, give the same expected count and band.
TEST(CrossingCount, TheSameBitsInAnyOrderOfTheRows)
{
    host::ElementCurve curve;
    // The ages stay below 30 and the horizon is 30, so no element is read beyond 60 years, well
    // within this grid.
    for (int t = 0; t <= 80; ++t) {
        curve.t.push_back(t);
        // A logistic curve through 0.5 at 40 years. Its values differ widely in size and are not
        // exact in binary, so adding them naively in another order could change the last bits.
        curve.pf.push_back(1.0 / (1.0 + std::exp(-(t - 40.0) / 7.0)));
    }
    std::vector<double> ages;
    // Multiples of 7.31 wrapped into [0, 30): the sixth age, for i = 5, is 36.55 - 30 = 6.55. They
    // follow no sorted order and need no random generator.
    for (int i = 0; i < 60; ++i)
        ages.push_back(std::fmod(i * 7.31, 30.0));
    // Counts the elements in the given order and lays each year's expected count and band out in
    // one flat vector, so that a single comparison covers every year.
    auto counted = [&](const std::vector<double>& order) {
        host::CrossingCount count(30.0, 1.3);
        for (double age : order)
            count.add(curve, age);
        std::vector<double> figures;
        for (const host::CountAtYear& c : count.counts()) {
            figures.push_back(c.expected);
            figures.push_back(static_cast<double>(c.low));
            figures.push_back(static_cast<double>(c.high));
        }
        return figures;
    };
    const std::vector<double> in_order = counted(ages);
    std::vector<double> other = ages;
    std::reverse(other.begin(), other.end());
    // The vectors are compared with ==, without a tolerance: a difference in the last bit of one
    // sum fails the test.
    EXPECT_EQ(counted(other), in_order);
    std::shuffle(other.begin(), other.end(), std::mt19937(5));
    EXPECT_EQ(counted(other), in_order);
}

TEST(SlurmQueue, ReadsItsTasksAndNoOthers)
{
    host::QueueView view;
    // Each line holds the job, the task and the state. Job 99 is not among the jobs asked for and
    // is passed over; the line of job 18 has no task number, so it yields no task either. Tasks 3
    // and 4 remain.
    host::read_squeue_lines("17|3|RUNNING\n17|4|PENDING\n99|1|RUNNING\n18|N/A|PENDING\n", {"17", "18"}, view);
    ASSERT_EQ(view.queued.size(), 2u);
    EXPECT_EQ(view.queued.at(3).state, "RUNNING");
    EXPECT_EQ(view.queued.at(4).job, "17");
    // sacct joins job and task by an underscore and may add words to the state: "CANCELLED by 0"
    // has to be read as CANCELLED. The line of the job step, 17_2.batch, is no task of its own.
    host::read_sacct_lines("17_0|COMPLETED\n17_2|CANCELLED by 0\n17_2.batch|CANCELLED\n99_1|FAILED\n", {"17"}, view);
    EXPECT_EQ(view.ended.at(2).state, "CANCELLED");
    // Task 1 appears only under job 99, so it must not be taken for a task of job 17.
    EXPECT_EQ(view.ended.count(1), 0u);
    // Job 17 has two queued tasks but is listed once.
    EXPECT_EQ(view.active_arrays(), std::vector<std::string>{"17"});
    // Runs of neighbouring numbers are joined, even a run of two such as 7-8, and a lone number
    // stands by itself. This is the form that sbatch takes after --array.
    EXPECT_EQ(host::array_list({0, 1, 2, 5, 7, 8}), "0-2,5,7-8");
}

// A network of a few elements in a scratch folder.
struct NetworkFiles {
    // The files go to the current folder, so a ScratchDir has to be in place first. The object
    // keeps nothing: the files stay after it is gone, and a test may overwrite one to change an
    // input between runs.
    NetworkFiles(const std::string& elements)
    {
        write_text("base.toml", base_text);
        write_text("elements.csv", elements);
        write_text("net.toml", "study = \"base.toml\"\nelements = \"elements.csv\"\nyear = 2026\n");
    }
};

std::string file_text(const fs::path& file)
{
    // A file that cannot be opened reads as an empty string and not as an error. Binary mode
    // leaves the bytes as they are, which the comparisons of whole files rely on.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(NetworkCommand, EachElementIsTheStudyItWouldBeAlone)
{
    ScratchDir scratch;
    NetworkFiles files("id,age,cover.mean,w\nA,10,40,\nB,20,,170\nC,5,60,150\n");
    ASSERT_EQ(run_durhost(std::vector<std::string>{"network", "net.toml", "--threads", "2", "--quiet"}).exit_code, 0);
    // B alone, as a study of its own with its seed.
    std::string alone = base_text;
    // Built from the base text by the two values that differ for B: its own seed, and w = 170. Its
    // cover mean is blank in the table, so the base's 50 stays. The numbers 8 and 7 are the
    // lengths of the replaced texts.
    alone.replace(alone.find("seed = 5"), 8, "seed = " + std::to_string(host::element_seed(5, "B")));
    alone.replace(alone.find("w = 165"), 7, "w = 170");
    write_text("b.toml", alone);
    ASSERT_EQ(run_durhost(std::vector<std::string>{"study", "b.toml", "--quiet", "--threads", "1"}).exit_code, 0);
    // Compared as bytes, although the network ran on two threads and the single study on one.
    EXPECT_EQ(file_text("net-results/elements/B/curve.csv"), file_text("b-results/curve.csv"));
    // Reversed rows, another thread count: the same elements, bit for bit.
    write_text("elements.csv", "id,age,cover.mean,w\nC,5,60,150\nB,20,,170\nA,10,40,\n");
    ASSERT_EQ(run_durhost(std::vector<std::string>{"network", "net.toml", "-o", "again", "--threads", "1", "--quiet"}).exit_code, 0);
    for (const char* id : {"A", "B", "C"})
        EXPECT_EQ(file_text(fs::path("net-results/elements") / id / "curve.csv"),
                  file_text(fs::path("again/elements") / id / "curve.csv"))
            << id;
    // The rows were given in the reverse order, so equal files also show that network.csv does not
    // follow the order of elements.csv.
    EXPECT_EQ(file_text("net-results/network.csv"), file_text("again/network.csv"));
    // No plots per element unless asked for.
    EXPECT_FALSE(fs::exists("net-results/elements/A/beta.svg"));
    EXPECT_TRUE(fs::exists("net-results/report.html"));
    EXPECT_TRUE(fs::exists("net-results/results.xlsx"));
    const std::string table = file_text("net-results/network.csv");
    // Without x and y in the elements file, the table has no such columns: age follows the id
    // directly.
    EXPECT_TRUE(table.starts_with("id,age,service_life,updated,Pf_today,beta_today,")) << table;
}

TEST(NetworkCommand, BadInputStopsBeforeAnythingExists)
{
    ScratchDir scratch;
    // Row A is good and row B is not. The refusal has to come before A is computed or written,
    // which the check for net-results below confirms.
    NetworkFiles files("id,age,w\nA,10,165\nB,20,-1\n");
    const RunResult r = run_durhost(std::vector<std::string>{"network", "net.toml"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("elements.csv:3: column w: w = -1 is inadmissible"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists("net-results"));
    // Collect and status belong to a network on Slurm.
    write_text("elements.csv", "id,age\nA,10\n");
    EXPECT_EQ(run_durhost(std::vector<std::string>{"network", "net.toml", "--status"}).exit_code, 2);
    // The number of elements per task means something only with --slurm, so a local run refuses it
    // and does not ignore it.
    EXPECT_EQ(run_durhost(std::vector<std::string>{"network", "net.toml", "--elements-per-task", "3"}).exit_code, 2);
    // Values that would end up on sbatch's command line: a wrong unit, shell text after a valid
    // time, too many or missing parts, a space, and a partition that reads as another option. Each
    // has to be refused by its form alone.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--time", "1h"}, std::vector<std::string>{"--time", "00:10:00; rm -rf x"},
          std::vector<std::string>{"--time", "1:2:3:4"}, std::vector<std::string>{"--time", "1-"},
          std::vector<std::string>{"--partition", "a b"}, std::vector<std::string>{"--partition", "--wrap=x"}}) {
        std::vector<std::string> arguments = {"network", "net.toml", "--slurm"};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        const RunResult refused = run_durhost(arguments);
        // Exit code 2 stands for refused input. A missing sbatch gives 1 instead, so 2 shows that
        // the value was refused before sbatch was looked for.
        EXPECT_EQ(refused.exit_code, 2) << bad[1] << "\n" << refused.output;
        EXPECT_NE(refused.output.find("expected"), std::string::npos) << refused.output;
    }
}

TEST(NetworkCommand, TheBundledExampleRuns)
{
    ScratchDir scratch;
    // Run without --quiet, since the printed summary is itself checked.
    const RunResult r = run_durhost(std::vector<std::string>{
        "network", std::string(DUR_EXAMPLES) + "/networks/marine_network.toml", "-o", "out", "--threads", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("first to reach the target"), std::string::npos) << r.output;
    std::istringstream table(file_text("out/network.csv"));
    std::string line;
    int rows = 0, updated = 0;
    // The header is taken off before the loop, so that rows counts elements only.
    std::getline(table, line);
    EXPECT_TRUE(line.starts_with("id,x,y,age,service_life,updated,")) << line;
    while (std::getline(table, line)) {
        ++rows;
        updated += line.find(",yes,") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(rows, 50);
    EXPECT_EQ(updated, 6);  // the six with cores
    const std::string counts = file_text("out/count_by_year.csv");
    EXPECT_TRUE(counts.starts_with("years_from_today,year,past_target,expected_corroding,corroding_low,"
                                   "corroding_high\n0,2026,"))
        << counts;
    // A finished run has to have renamed or removed each file it wrote under a temporary name, in
    // the subfolders too.
    for (const auto& entry : fs::recursive_directory_iterator("out"))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

// What a network counts is its base study's limit, named in network.json
// and the report; a base study's [costs] would be computed and carried
// nowhere, so they are refused.
TEST(NetworkCommand, CountsItsBaseStudysLimitAndRefusesItsCosts)
{
    ScratchDir scratch;
    NetworkFiles files("id,age\nA,10\nB,20\n");
    // The first appended line still belongs to [inputs], the last table of base_text, so the order
    // matters: rate and bar have to come before [propagation]. The two keys named rate are
    // distinct, one an input and the other a setting of the propagation.
    const std::string cracking = std::string(base_text) +
                                 "rate = { dist = \"lognormal\", mean = 23, sd = 11.5 }\nbar = 16\n"
                                 "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n";
    struct Case {
        const char* name;
        std::string base;
        const char* limit;
        const char* header;
    };
    const Case cases[] = {
        {"depassivation", base_text, "depassivation", "<th>corrosion started: expected</th>"},
        {"cracking", cracking, "cracking", "<th>cracking: expected</th>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text("base.toml", c.base);
        const RunResult r = run_durhost(std::vector<std::string>{"network", "net.toml", "-o", "out", "--quiet"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const nlohmann::json summary = nlohmann::json::parse(file_text("out/network.json"));
        EXPECT_EQ(summary["network"]["limit"], c.limit);
        EXPECT_NE(file_text("out/report.html").find(c.header), std::string::npos);
        // The next case uses the same folder name and has to start without it, so that it cannot
        // read the results of this one.
        fs::remove_all("out");
    }
    // Written over the base study without the cracking lines, so the costs are the only thing left
    // to refuse.
    write_text("base.toml", std::string(base_text) + "[costs]\nrepair = 5\nrepair_interval = 10\ndiscount_rate = 0.03\n"
                                                     "horizon = 50\n");
    const RunResult r = run_durhost(std::vector<std::string>{"network", "net.toml", "-o", "out"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("net.toml:1: base.toml has [costs]: a network counts"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists("out"));
}

TEST(NetworkCommand, AnInterruptedRunLeavesNothing)
{
    ScratchDir scratch;
    std::string rows = "id,age,cover.mean\n";
    // 400 elements give the run enough work to be caught halfway. Ages run from 0 to 39 and cover
    // means from 40 to 59, all admissible.
    for (int k = 0; k < 400; ++k)
        rows += "E" + std::to_string(k) + "," + std::to_string(k % 40) + "," + std::to_string(40 + k % 20) + "\n";
    NetworkFiles files(rows);
    const Spawned run = spawn_durhost({"network", "net.toml", "--threads", "2"});
    // Caught at work: its staging folder holds elements.
    const auto staged = [] {
        // The run is recognised as at work by a folder whose name contains ".durhost-" and which
        // already holds at least one element. A signal sent earlier could arrive before there was
        // anything to clean up.
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename().string().find(".durhost-") != std::string::npos &&
                fs::exists(e.path() / "elements") && !fs::is_empty(e.path() / "elements"))
                return true;
        return false;
    };
    // Polls every 5 ms, for about 5 seconds of waiting at most, so a run that never starts its
    // work cannot hang the test.
    for (int i = 0; i < 1000 && !staged(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(run.pid, SIGINT);
    const RunResult r = wait_durhost(run);
    // The shell's convention for a process ended by a signal: 128 + 2 = 130 for SIGINT.
    EXPECT_EQ(r.exit_code, 128 + SIGINT) << r.output;
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator("."))
        entries.push_back(e.path().filename().string());
    // The order of a directory iterator is unspecified, so the names are sorted before they are
    // compared with the sorted list.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"base.toml", "elements.csv", "net.toml"}));
}

TEST(NetworkCommand, AMemberGivesEachElementsExtent)
{
    ScratchDir scratch;
    NetworkFiles files("id,age\nA,30\n");
    // The member is appended as a table of its own after [inputs]. Its fields name cover, one of
    // the random inputs of base_text.
    write_text("base.toml", std::string(base_text) +
                                "[member]\nlength = 4.0\nwidth = 2.0\ncell = 0.5\nfields = [\"cover\"]\n"
                                "correlation = \"exponential\"\ncorrelation_length = 1.0\nrealisations = 200\n");
    ASSERT_EQ(run_durhost(std::vector<std::string>{"network", "net.toml", "--quiet"}).exit_code, 0);
    std::istringstream table(file_text("net-results/network.csv"));
    std::string header, row;
    std::getline(table, header);
    std::getline(table, row);
    ASSERT_NE(header.find(",extent_today,extent_service_life,warning"), std::string::npos) << header;
    // The extent today is a share of the member: between 0 and 1, and no
    // more than at its service life.
    std::vector<std::string> cells;
    std::stringstream split(row);
    // std::getline yields no field after a trailing comma. A row whose last column, the warning,
    // is empty therefore gives one cell fewer than the header has, which is why the check below
    // asks for 16 and not 17.
    for (std::string cell; std::getline(split, cell, ',');)
        cells.push_back(cell);
    ASSERT_GE(cells.size(), 16u) << row;
    // The two extents are read by position, 14 and 15, just before the warning. A column added
    // ahead of them moves both numbers.
    const double today = std::stod(cells[14]), later = std::stod(cells[15]);
    EXPECT_GE(today, 0.0);
    EXPECT_LE(today, later);
    EXPECT_LE(later, 1.0);
}

TEST(NetworkCommand, ElementsEvidenceUpdatesItsRowAlone)
{
    ScratchDir scratch;
    // Evidence at ages 15 and 20 for an element of age 20: the later core is taken today, which is
    // still allowed.
    write_text("cores.csv", "age,value,sd\n15,9,2\n20,10,2\n");
    NetworkFiles files("id,age,evidence_file\nA,20,cores.csv\nB,20,\n");
    ASSERT_EQ(run_durhost(std::vector<std::string>{"network", "net.toml", "--quiet"}).exit_code, 0);
    const std::string table = file_text("net-results/network.csv");
    // The leading newline ties the text to the start of a row. No service life was given, so the
    // 60 is the end of the base study's grid; "yes" is the column that tells whether evidence
    // updated the element.
    EXPECT_NE(table.find("\nA,20,60,yes,"), std::string::npos) << table;
    EXPECT_NE(table.find("\nB,20,60,no,"), std::string::npos) << table;
    EXPECT_NE(file_text("net-results/elements/A/summary.json").find("\"updated\""), std::string::npos);
    EXPECT_EQ(file_text("net-results/elements/B/summary.json").find("\"updated\""), std::string::npos);
}

TEST(NetworkCommand, NeverWritesOverAFolderThatIsNotItsOwn)
{
    ScratchDir scratch;
    NetworkFiles files("id,age\nA,10\n");
    fs::create_directory("mine");
    write_text("mine/notes.txt", "keep\n");
    // The folder exists and holds a file that durhost did not write. It has to be refused, not
    // cleared, and the note has to survive.
    RunResult r = run_durhost(std::vector<std::string>{"network", "net.toml", "-o", "mine"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_EQ(file_text("mine/notes.txt"), "keep\n");
    r = run_durhost(std::vector<std::string>{"network", "net.toml", "--collect", "-o", "mine"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("holds no network submitted to Slurm"), std::string::npos) << r.output;
    // With this PATH no sbatch can be found. The inputs are good and the surroundings are not,
    // hence exit code 1 and not 2, and the results folder is not left behind.
    r = run_durhost(std::vector<std::string>{"network", "net.toml", "--slurm", "-o", "new"}, "",
                    {"PATH=/nonexistent"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("sbatch is not on the PATH"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists("new"));
}

// Slurm's client commands as a test needs them: sbatch notes its arguments
// and answers with the next job id, squeue holds nothing, sacct keeps no
// accounts, scancel notes what it cancels.
void fake_slurm(const fs::path& bin)
{
    fs::create_directory(bin);
    // "$0" is the path of the script itself, so the log and the counter lie beside it in the
    // folder. sbatch starts at job 100 and adds one at each call. It runs nothing: the tests start
    // the tasks themselves. sacct fails, so durhost has to manage without accounts.
    const std::pair<const char*, const char*> tools[] = {
        {"sbatch", "#!/bin/sh\nid=$(( $(cat \"$0.next\" 2>/dev/null || echo 100) ))\necho $((id + 1)) > \"$0.next\"\n"
                   "echo \"$*\" >> \"$0.log\"\necho $id\n"},
        {"squeue", "#!/bin/sh\nexit 0\n"},
        {"sacct", "#!/bin/sh\necho 'accounting storage is disabled' >&2\nexit 1\n"},
        {"scancel", "#!/bin/sh\necho \"$*\" >> \"$0.log\"\n"},
    };
    for (const auto& [name, text] : tools) {
        write_text(bin / name, text);
        // Without the execute permission the files could not be started as commands.
        fs::permissions(bin / name, fs::perms::owner_all);
    }
}

// A second submission while one runs, and a rerun while squeue cannot
// answer, submit nothing: the first would both have submitted and state.json
// kept one; the second resubmitted every unfinished task, queued ones too,
// and cancelled their gather job, exit 0.
TEST(NetworkOnSlurm, NothingIsSubmittedBesideAnotherSubmissionOrBlindToTheQueue)
{
    ScratchDir scratch;
    NetworkFiles files("id,age\nA,10\nB,20\nC,5\n");
    fake_slurm(fs::absolute("bin"));
    // The folder stands first on the PATH, so these scripts are found before any real Slurm. The
    // rest of the PATH stays, because the scripts call cat.
    const std::vector<std::string> path = {"PATH=" + fs::absolute("bin").string() + ":" + std::getenv("PATH")};
    const auto durhost = [&](std::vector<std::string> arguments) { return run_durhost(arguments, "", path); };
    RunResult r = durhost({"network", "net.toml", "--slurm", "-o", "results", "--elements-per-task", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Kept to be compared at the end: if the log is unchanged, neither of the two later attempts
    // reached sbatch.
    const std::string submitted = file_text("bin/sbatch.log");

    {
        // Plays the other submission by holding its lock. Without O_CREAT the open succeeds only
        // if the first submission made the file. The lock belongs to this open file, so the
        // durhost process started below finds it taken, and closing fd frees it.
        const int fd = ::open("results/slurm/submit.lock", O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        r = durhost({"network", "net.toml", "--slurm", "-o", "results"});
        ::close(fd);
    }
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("results is being submitted by another durhost network --slurm"), std::string::npos)
        << r.output;

    // From here on squeue fails, which must not be read as an empty queue: tasks still waiting
    // would then look lost and be submitted a second time.
    write_text("bin/squeue", "#!/bin/sh\necho 'slurm_load_jobs error: Unable to contact slurm controller' >&2\nexit 1\n");
    r = durhost({"network", "net.toml", "--slurm", "-o", "results"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("cannot tell which tasks are queued (squeue failed: slurm_load_jobs error: Unable to "
                            "contact slurm controller); nothing was submitted"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(file_text("bin/sbatch.log"), submitted);
    // The scancel script creates its log at its first call, so the missing file shows that nothing
    // was cancelled.
    EXPECT_FALSE(fs::exists("bin/scancel.log"));
}

// The fingerprint that tells a Slurm network's tasks whether its inputs
// changed covers every file the run reads (the base study's survey and
// evidence files too, not just the three it names), and not how the
// network file is spelt.
TEST(NetworkInputs, TheFingerprintCoversEveryFileReadAndNoSpelling)
{
    ScratchDir scratch;
    const std::string examples = std::string(DUR_EXAMPLES) + "/studies/";
    std::string study = read_file(examples + "deck_survey_assessment.toml");
    // Fewer samples for a study that is only read here. The 16 is the length of "samples =
    // 200000".
    study.replace(study.find("samples = 200000"), 16, "samples = 2000");
    write_text("s.toml", study);
    // The study refers to its survey and evidence by name, so copies are placed beside it. They
    // are also what the changes below append to, which leaves the examples as they are.
    fs::copy_file(examples + "deck_cover_survey.csv", "deck_cover_survey.csv");
    fs::copy_file(examples + "deck_carbonation_depths.csv", "deck_carbonation_depths.csv");
    write_text("e.csv", "id,age\nA,30\nB,40\n");
    write_text("net.toml", "study = \"s.toml\"\nelements = \"e.csv\"\n");
    const std::string first = host::read_network_inputs("net.toml").fingerprint;
    // (What the survey found is not an element's to change.)
    write_text("fitted.csv", "id,cover.mean\nA,0.05\n");
    write_text("fitted.toml", "study = \"s.toml\"\nelements = \"fitted.csv\"\n");
    try {
        host::read_network_inputs("fitted.toml");
        // Reached only if the network was accepted. Without this line a missing refusal would pass
        // unnoticed.
        ADD_FAILURE() << "an element changed a fitted input";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("fitted.csv:1: column \"cover.mean\": cover is fitted to a survey in "
                                             "s.toml; an element cannot change what the survey found"),
                  std::string::npos)
            << e.what();
    }
    // The same files reached by "./" and by an absolute path: a task that starts in another folder
    // must not take its inputs for changed ones.
    EXPECT_EQ(host::read_network_inputs("./net.toml").fingerprint, first);
    EXPECT_EQ(host::read_network_inputs(fs::absolute("net.toml")).fingerprint, first);
    struct Change {
        const char* file;
        const char* appended;
    };
    const Change changes[] = {
        {"deck_cover_survey.csv", "B15,0.0301\n"},
        {"deck_carbonation_depths.csv", "30,0.019\n"},
        {"e.csv", "C,35\n"},
        {"s.toml", "\n"},
    };
    // The changes add up, so each fingerprint is compared with the one just before and not with
    // the first. Otherwise the first change alone would make all the later checks pass.
    std::string before = first;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.file);
        write_text(c.file, read_file(c.file) + c.appended);
        const std::string after = host::read_network_inputs("net.toml").fingerprint;
        EXPECT_NE(after, before);
        before = after;
    }
}

// state.json keeps names as UTF-8: a folder or file named otherwise would
// reach every task changed. Refused before anything is made or submitted.
TEST(NetworkOnSlurm, NamesThatAreNotUtf8AreRefusedBeforeSubmitting)
{
    struct Case {
        const char* name;
        std::string network, output, cwd;
        const char* said;
    };
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text. Each case spoils one name and leaves
    // the other two good; in the last one the network file is reached from the folder below, hence
    // "../net.toml".
    const Case cases[] = {
        {"network file", "net\xff.toml", "out", ".", "the network file net"},
        {"results folder", "net.toml", "out\xfe", ".", "the results folder out"},
        {"current folder", "../net.toml", "out", "here\xff", "the current folder "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        // For "." the folder exists already, and create_directory then does nothing and reports no
        // error.
        fs::create_directory(c.cwd);
        const fs::path before = fs::current_path();
        fs::current_path(c.cwd);
        std::string message;
        try {
            host::submit_network({{c.network, c.output, before}, 0, {}, {}});
        } catch (const InputError& e) {
            message = e.what();
        }
        EXPECT_TRUE(message.starts_with(c.said)) << message;
        EXPECT_NE(message.find("is not named in UTF-8"), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(c.output));
        // Goes back before the scratch folder is cleaned up at the end of this turn, so that the
        // next case starts from the same place.
        fs::current_path(before);
    }
}

TEST(NetworkOnSlurm, SubmitsTheTasksNotDoneAndCollectsWhatALocalRunWould)
{
    ScratchDir scratch;
    // With two elements per task the five rows make three tasks: 0 holds A and B, 1 holds C and D,
    // and 2 holds E alone.
    NetworkFiles files("id,age,cover.mean\nA,10,40\nB,20,\nC,5,60\nD,12,45\nE,30,55\n");
    fake_slurm(fs::absolute("bin"));
    const std::vector<std::string> path = {"PATH=" + fs::absolute("bin").string() + ":" + std::getenv("PATH")};
    const auto durhost = [&](std::vector<std::string> arguments) { return run_durhost(arguments, "", path); };

    RunResult r = durhost({"network", "net.toml", "--slurm", "-o", "results", "--elements-per-task", "2", "--time",
                           "1-00:30:00", "--partition", "short,long"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("job array 100: 3 tasks of up to 2 elements"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("gather job 101"), std::string::npos) << r.output;
    std::string submitted = file_text("bin/sbatch.log");
    EXPECT_NE(submitted.find("--array=0-2"), std::string::npos) << submitted;
    // The gather job starts only if the whole array succeeds. The space after 100 keeps a longer
    // job number from matching.
    EXPECT_NE(submitted.find("--dependency=afterok:100 "), std::string::npos) << submitted;
    EXPECT_NE(submitted.find("--partition=short,long --time=1-00:30:00 task.sh"), std::string::npos) << submitted;
    // The scripts are durhost's own text: no name the user gave.
    for (const char* script : {"results/slurm/task.sh", "results/slurm/gather.sh"}) {
        const std::string text = file_text(script);
        EXPECT_TRUE(text.starts_with("#!/bin/sh\n")) << text;
        EXPECT_EQ(text.find("net.toml"), std::string::npos) << text;
        EXPECT_EQ(text.find(fs::current_path().string()), std::string::npos) << text;
    }
    // A local run never takes the folder of a network on Slurm.
    r = durhost({"network", "net.toml", "-o", "results"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("holds a network submitted to Slurm"), std::string::npos) << r.output;

    // Task 1 runs (elements C and D), as the array would start it.
    r = run_durhost(std::vector<std::string>{"network-task", "results/slurm/state.json", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(fs::exists("results/elements/C/summary.json"));
    EXPECT_FALSE(fs::exists("results/elements/A"));
    r = durhost({"network", "net.toml", "--status", "-o", "results"});
    // The figures count elements, not tasks. C and D are done; squeue lists nothing, so A, B and E
    // are neither finished nor queued and count as failed.
    EXPECT_NE(r.output.find("5 elements in 3 tasks of 2: 2 done, 0 running, 0 pending, 3 failed"), std::string::npos)
        << r.output;
    r = durhost({"network", "net.toml", "--collect", "-o", "results"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("3 of 5 elements are not done (A, B, E)"), std::string::npos) << r.output;

    // The rerun submits tasks 0 and 2 alone and cancels the gather job that waited in vain.
    r = durhost({"network", "net.toml", "--slurm", "-o", "results"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The elements per task are not given again: the split of the first submission is kept, so
    // task numbers still mean the same elements. The counter has moved on to 102.
    EXPECT_NE(r.output.find("job array 102: 2 tasks of up to 2 elements"), std::string::npos) << r.output;
    submitted = file_text("bin/sbatch.log");
    EXPECT_NE(submitted.find("--array=0,2"), std::string::npos) << submitted;
    // The old gather job waits for the first array to succeed, which can no longer happen. The
    // exact text shows that it alone was cancelled, and not the array as well.
    EXPECT_EQ(file_text("bin/scancel.log"), "101\n");
    for (const char* task : {"0", "2"})
        ASSERT_EQ(run_durhost(std::vector<std::string>{"network-task", "results/slurm/state.json", task}).exit_code, 0);
    r = run_durhost(std::vector<std::string>{"network-task", "results/slurm/state.json", "gather"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The reference is the same network run locally. Its files have to match those of the Slurm
    // run byte for byte, although the tasks ran as separate processes in another order.
    ASSERT_EQ(durhost({"network", "net.toml", "-o", "local", "--quiet"}).exit_code, 0);
    EXPECT_EQ(file_text("results/network.csv"), file_text("local/network.csv"));
    EXPECT_EQ(file_text("results/count_by_year.csv"), file_text("local/count_by_year.csv"));
    for (const char* id : {"A", "B", "C", "D", "E"})
        EXPECT_EQ(file_text(fs::path("results/elements") / id / "curve.csv"),
                  file_text(fs::path("local/elements") / id / "curve.csv"));

    // Without K, the first element is timed here (and so done), and a task
    // of about two minutes holds all five.
    r = durhost({"network", "net.toml", "--slurm", "-o", "timed"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("timing element A here"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(": 1 tasks of up to 5 elements"), std::string::npos) << r.output;
    // The timed element's result is kept in the results folder and not thrown away.
    EXPECT_TRUE(fs::exists("timed/elements/A/summary.json"));

    // Other inputs in the same folder: refused, nothing submitted.
    write_text("elements.csv", "id,age\nA,10\n");
    r = durhost({"network", "net.toml", "--slurm", "-o", "results"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("holds a network submitted with other inputs"), std::string::npos) << r.output;
    // A task checks its inputs itself when it starts, as they can change while it waits in the
    // queue. Results of two different sets of inputs are thus not mixed in one folder.
    r = run_durhost(std::vector<std::string>{"network-task", "results/slurm/state.json", "0"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
}

}  // namespace
}  // namespace dur::test
