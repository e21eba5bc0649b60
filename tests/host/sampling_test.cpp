// The distributions as engineers give them, Latin hypercube stratification,
// imposed rank correlations, and samples that do not depend on the number of
// threads.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include <gtest/gtest.h>

#include "frame/plugin_api.h"
#include "probability/distribution.h"
#include "analysis/evaluation.h"
#include "sampling/input_moments.h"
#include "platform/host_error.h"
#include "sampling/memory_need.h"
#include "host_test_support.h"
#include "probability/random_stream.h"
#include "probability/ranks.h"
#include "sampling/sample_reader.h"
#include "sampling/sampler.h"
#include "scratch_dir.h"
#include "study/study_file.h"

namespace dur::test {
namespace {

using host::Distribution;

struct DistributionCase {
    const char* kind;
    host::DistributionParameters parameters;
    double mean;
    double sd;
    double min;  // bounds that no sample may leave (-inf/inf: none)
    double max;
};

constexpr double unbounded = std::numeric_limits<double>::infinity();

const DistributionCase distribution_cases[] = {
    {"normal",           {{"mean", 50}, {"sd", 8}},                              50,   8,    -unbounded, unbounded},
    {"lognormal",        {{"mean", 3}, {"sd", 0.9}},                             3,    0.9,  0,          unbounded},
    {"uniform",          {{"min", 2}, {"max", 6}},                               4,    4 / std::sqrt(12.0), 2, 6},
    {"gumbel",           {{"mean", 10}, {"sd", 2}},                              10,   2,    -unbounded, unbounded},
    {"weibull",          {{"mean", 5}, {"sd", 1.5}},                             5,    1.5,  0,          unbounded},
    {"beta",             {{"mean", 75}, {"sd", 6}, {"min", 40}, {"max", 100}},   75,   6,    40,         100},
    {"triangular",       {{"min", 1}, {"mode", 2}, {"max", 6}},                  3,    std::sqrt((1 + 4 + 36 - 2 - 6 - 12) / 18.0), 1, 6},
    {"weibull_max",      {{"mean", 80}, {"sd", 6}, {"max", 100}},                80,   6,    -unbounded, 100},
    {"gumbel_min",       {{"mean", 10}, {"sd", 2}},                              10,   2,    -unbounded, unbounded},
    // Truncated at +-1 sd of its parent: mean stays, variance is
    // 1 - 2 phi(1) / (Phi(1) - Phi(-1)) = 0.291123.
    {"truncated_normal", {{"mean", 0}, {"sd", 1}, {"min", -1}, {"max", 1}},      0,    0.5395580, -1, 1},
};

TEST(Distributions, StratifiedSampleHasTheGivenMomentsAndBounds)
{
    constexpr int n = 200000;
    for (const DistributionCase& c : distribution_cases) {
        SCOPED_TRACE(c.kind);
        const Distribution d = Distribution::make(c.kind, c.parameters);
        double sum = 0.0, squares = 0.0, lo = unbounded, hi = -unbounded;
        for (int i = 0; i < n; ++i) {
            const double x = d.quantile((i + 0.5) / n);
            sum += x;
            squares += x * x;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        const double mean = sum / n;
        const double sd = std::sqrt(squares / n - mean * mean);
        EXPECT_NEAR(mean, c.mean, 2e-3 * std::max(1.0, std::fabs(c.mean)));
        EXPECT_NEAR(sd, c.sd, 3e-3 * c.sd);
        EXPECT_GE(lo, c.min);
        EXPECT_LE(hi, c.max);
    }
}

// A normal cut far in its upper tail: every sample inside its bounds, the
// mirror image of the same cut in the lower tail, and the mean of the
// truncated normal, a + (phi(a) - phi(b)) / (Q(a) - Q(b)) in units of the
// parent's sd (Johnson, Kotz and Balakrishnan, Continuous Univariate
// Distributions, vol. 1, ch. 13), with Q(z) = erfc(z / sqrt 2) / 2 exact in
// the tail.
TEST(Distributions, TruncatedNormalFarInTheUpperTailIsAsExactAsTheLowerTail)
{
    for (const double a : {7.0, 8.0, 20.0}) {
        SCOPED_TRACE(a);
        const double b = a + 2.0;
        const Distribution upper =
            Distribution::make("truncated_normal", {{"mean", 0}, {"sd", 1}, {"min", a}, {"max", b}});
        const Distribution lower =
            Distribution::make("truncated_normal", {{"mean", 0}, {"sd", 1}, {"min", -b}, {"max", -a}});
        constexpr int n = 20000;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double u = (i + 0.5) / n;
            const double x = upper.quantile(u);
            ASSERT_GE(x, a) << u;
            ASSERT_LE(x, b) << u;
            EXPECT_NEAR(x, -lower.quantile(1.0 - u), 1e-9 * a) << u;
            sum += x;
        }
        const double pi = std::acos(-1.0);
        auto phi = [pi](double z) { return std::exp(-0.5 * z * z) / std::sqrt(2.0 * pi); };
        auto q = [](double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); };
        const double exact = (phi(a) - phi(b)) / (q(a) - q(b));
        EXPECT_NEAR(sum / n, exact, 1e-4 * exact);
        // The ends of the unit interval stay inside the bounds too.
        EXPECT_GE(upper.quantile(1e-300), a);
        EXPECT_LE(upper.quantile(0x1.fffffffffffffp-1), b);
    }
}

// The smallest-value Gumbel is the largest-value one mirrored: a skew to
// the left, the same spread.
TEST(Distributions, GumbelMinMirrorsGumbel)
{
    const Distribution low = Distribution::make("gumbel_min", {{"mean", 10}, {"sd", 2}});
    const Distribution high = Distribution::make("gumbel", {{"mean", -10}, {"sd", 2}});
    for (const double u : {0.001, 0.1, 0.5, 0.9, 0.999})
        EXPECT_NEAR(low.quantile(u), -high.quantile(1.0 - u), 1e-12) << u;
    EXPECT_GT(low.quantile(0.5), 10.0);  // skewed to the left: the median lies above the mean
}

TEST(Distributions, ParametersAreQuotedInTheOrderEngineersGiveThem)
{
    const Distribution d =
        Distribution::make("truncated_normal", {{"max", 1.2}, {"min", 0.2}, {"sd", 0.15}, {"mean", 0.6}});
    const std::vector<std::pair<std::string, double>> expected = {
        {"mean", 0.6}, {"sd", 0.15}, {"min", 0.2}, {"max", 1.2}};
    EXPECT_EQ(d.quoted_parameters(), expected);
    const Distribution t = Distribution::make("triangular", {{"max", 3}, {"min", 1}, {"mode", 2}});
    const std::vector<std::pair<std::string, double>> triangle = {{"min", 1}, {"mode", 2}, {"max", 3}};
    EXPECT_EQ(t.quoted_parameters(), triangle);
}

host::Study uniform_study(const std::string& extra, std::size_t samples, const char* method = "lhs")
{
    write_text("s.toml", "export = \"Mirkast_ti\"\nsamples = " + std::to_string(samples) + "\nmethod = \"" + method +
                             "\"\nseed = 11\n[inputs]\n"
                             "w = { dist = \"uniform\", min = 0, max = 1 }\n"
                             "c = { dist = \"uniform\", min = 0, max = 1 }\n"
                             "a1 = { dist = \"normal\", mean = 600, sd = 30 }\n" + extra);
    return host::read_study("s.toml");
}

std::vector<std::vector<double>> columns_of(const host::SampleSet& set)
{
    std::vector<std::vector<double>> columns;
    for (std::size_t j = 0; j < set.inputs.size(); ++j)
        columns.push_back(set.column(j));
    return columns;
}

std::vector<std::vector<std::uint32_t>> ranks_in(const host::SampleSet& set)
{
    std::vector<std::vector<std::uint32_t>> ranks;
    for (const host::SampledInput& input : set.inputs)
        ranks.push_back(input.ranks);
    return ranks;
}

TEST(LatinHypercube, EachStratumHoldsExactlyOneSample)
{
    ScratchDir scratch;
    const host::Study study = uniform_study("", 5000);
    const host::SampleSet set = host::draw_samples(study, 2);
    const auto columns = columns_of(set);
    for (std::size_t j = 0; j < 2; ++j) {  // the uniform columns
        std::vector<int> seen(5000, 0);
        for (double x : columns[j])
            ++seen[static_cast<std::size_t>(x * 5000)];
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 5000);
        // The stored ranks are the strata.
        for (std::size_t i = 0; i < 5000; ++i)
            ASSERT_EQ(set.inputs[j].ranks[i], static_cast<std::uint32_t>(columns[j][i] * 5000));
    }
}

TEST(Sampling, EachValueIsItsOwnDrawThroughTheQuantile)
{
    // Sample i of input j is the quantile of its probability: for a Latin
    // hypercube (stratum + u) / n, for Monte Carlo u, with u the stream's
    // draw for that sample (after the n - 1 draws of the strata), whatever
    // the order in which the values are computed and however many threads
    // compute them.
    ScratchDir scratch;
    const std::size_t n = 9001;  // two runs and a part of one per thread
    for (const char* method : {"lhs", "mc"}) {
        const host::Study study = uniform_study("", n, method);
        const bool lhs = std::string(method) == "lhs";
        for (unsigned threads : {1u, 2u}) {
            const host::SampleSet set = host::draw_samples(study, threads);
            const auto columns = columns_of(set);
            for (std::size_t j = 0; j < study.random.size(); ++j) {
                host::RandomStream stream(study.seed, j);
                stream.skip(lhs ? n - 1 : 0);
                for (std::size_t i = 0; i < n; ++i) {
                    const double u = stream.open_unit();
                    const double p = lhs ? (set.inputs[j].ranks[i] + u) / static_cast<double>(n) : u;
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(columns[j][i]),
                              std::bit_cast<std::uint64_t>(study.random[j].distribution.quantile(p)))
                        << method << ", " << threads << " threads, input " << j << ", sample " << i;
                }
            }
        }
    }
}

TEST(RankCorrelation, ImposedOnTheSampleKeepsTheValues)
{
    ScratchDir scratch;
    for (const double target : {0.6, -0.4, 0.9}) {
        SCOPED_TRACE(target);
        const host::Study plain = uniform_study("", 20000);
        const host::Study study =
            uniform_study("[[correlation]]\ninputs = [\"w\", \"c\"]\nrank = " + std::to_string(target) + "\n", 20000);
        const auto before = columns_of(host::draw_samples(plain, 1));
        const host::SampleSet set = host::draw_samples(study, 2);
        const auto after = columns_of(set);
        EXPECT_NEAR(host::rank_correlation(set.inputs[0].ranks, set.inputs[1].ranks), target, 0.02);
        EXPECT_NEAR(host::rank_correlation(host::ranks_of(after[0]), host::ranks_of(after[1])), target, 0.02);
        // Only the order changed: the same values, so the same
        // distribution and strata.
        for (std::size_t j = 0; j < 2; ++j) {
            std::vector<double> a = before[j], b = after[j];
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
        }
        EXPECT_EQ(before[2], after[2]);  // not correlated: untouched
    }
}

// The ranks are those of a stable comparison sort in which -0.0 equals 0.0
// and NaN comes after +inf: ties go by position.
std::vector<std::uint32_t> ranks_by_comparison(const std::vector<double>& values)
{
    std::vector<std::uint32_t> order(values.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const double x = values[a], y = values[b];
        if (std::isnan(x) || std::isnan(y))
            return !std::isnan(x) && std::isnan(y);
        return x < y;
    });
    std::vector<std::uint32_t> rank(values.size());
    for (std::uint32_t r = 0; r < order.size(); ++r)
        rank[order[r]] = r;
    return rank;
}

TEST(Ranks, AgreeWithAStableComparisonSort)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<std::vector<double>> cases = {
        {},
        {3.0},
        {2.0, 1.0, 2.0, 1.0, 2.0},
        {0.0, -0.0, 0.0, -0.0},
        {nan, 1.0, -nan, inf, -inf, nan, 0.0},
        {tiny, -tiny, 0.0, -0.0, 1e308, -1e308, 1.0, -1.0},
    };
    for (const std::vector<double>& values : cases)
        EXPECT_EQ(host::ranks_of(values), ranks_by_comparison(values)) << ::testing::PrintToString(values);

    // Many values with long runs of ties and every sign and exponent, so
    // that every pass of the sort has work.
    host::RandomStream stream(5, 0);
    std::vector<double> many(200000);
    for (double& x : many) {
        const std::uint64_t r = stream.next();
        x = r % 7 == 0 ? static_cast<double>(r % 13) : std::ldexp(stream.open_unit(), static_cast<int>(r % 2000) - 1000);
        if (r % 5 == 0)
            x = -x;
        if (r % 1000 == 1)
            x = nan;
    }
    const std::vector<std::uint32_t> expected = ranks_by_comparison(many);
    EXPECT_EQ(host::ranks_of(many), expected);
    // Blocks counted and placed by several threads give the same order.
    EXPECT_EQ(host::ranks_of(many, 2), expected);
    EXPECT_EQ(host::ranks_of(many, 3), expected);
    for (const std::vector<double>& values : cases)
        EXPECT_EQ(host::ranks_of(values, 4), ranks_by_comparison(values)) << ::testing::PrintToString(values);

    // The sorted values are the values in rank order, without NaN.
    const host::Ordering ordering = host::ordering_of(std::vector<double>(many), 2);
    EXPECT_EQ(ordering.ranks, expected);
    std::vector<double> sorted;
    std::vector<std::uint32_t> at(many.size());
    for (std::uint32_t i = 0; i < many.size(); ++i)
        at[expected[i]] = i;
    for (std::uint32_t i : at)
        if (!std::isnan(many[i]))
            sorted.push_back(many[i]);
    ASSERT_EQ(ordering.sorted.size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(ordering.sorted[i]), std::bit_cast<std::uint64_t>(sorted[i])) << i;
}

TEST(Ranks, TheOrderingGivesBackEveryValueBitForBit)
{
    // The sort keeps no copy in the samples' order: the sorted values, the
    // ranks and the NaNs must give back each value, the sign of a zero and a
    // NaN's sign and payload included, on any number of threads.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double payload = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
    std::vector<double> values = {-0.0, 2.0, nan, 0.0, -nan, -0.0, payload, -1.0, 0.0, 2.0, -payload, -0.0};
    for (std::size_t k = 0; k < 5000; ++k)
        values.push_back(k % 3 == 0 ? -0.0 : k % 3 == 1 ? 0.0 : static_cast<double>(k % 7) - 3.0);
    for (unsigned threads : {1u, 2u, 3u}) {
        const host::Ordering o = host::ordering_of(std::vector<double>(values), threads);
        EXPECT_EQ(o.ranks, ranks_by_comparison(values)) << threads;
        EXPECT_EQ(o.nans.size(), 4u);
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(o.value(i)), std::bit_cast<std::uint64_t>(values[i]))
                << threads << " threads, sample " << i;
    }
}

TEST(RandomStream, SkipEqualsThatManyDraws)
{
    for (const std::uint64_t draws : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{999}, std::uint64_t{1} << 40}) {
        host::RandomStream walked(3, 7), skipped(3, 7);
        if (draws < 100000)
            for (std::uint64_t k = 0; k < draws; ++k)
                walked.next();
        else
            for (std::uint64_t k = 0; k < 1024; ++k)
                walked.skip(draws / 1024);  // 2^40 in 1024 equal steps
        skipped.skip(draws);
        EXPECT_EQ(walked.next(), skipped.next()) << draws;
        EXPECT_EQ(walked.open_unit(), skipped.open_unit()) << draws;
    }
}

TEST(RandomStream, OpenUnitAfterIsThatDrawAndMovesNothing)
{
    host::RandomStream stream(3, 7);
    stream.skip(5);
    for (const std::uint64_t draws : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4096}, std::uint64_t{1} << 33}) {
        host::RandomStream walked = stream;
        walked.skip(draws);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(stream.open_unit_after(draws)),
                  std::bit_cast<std::uint64_t>(walked.open_unit()))
            << draws;
    }
    host::RandomStream untouched(3, 7);
    untouched.skip(5);
    EXPECT_EQ(stream.next(), untouched.next());
}

TEST(SampleReader, EverySampleHasTheValuesOfItsColumns)
{
    // Read from the middle, across blocks and to the end, with correlated
    // inputs whose values come from other draws: each vector holds the
    // deterministic inputs and, at their places, the columns' values.
    ScratchDir scratch;
    for (const char* method : {"lhs", "mc"}) {
        const host::Study study =
            uniform_study("[[correlation]]\ninputs = [\"w\", \"a1\"]\nrank = 0.5\n", 5000, method);
        const host::SampleSet set = host::draw_samples(study, 2);
        const auto columns = columns_of(set);
        host::SampleReader reader(study, set);
        std::vector<double> v(study.fixed.size());
        for (std::size_t i = 1500; i < 5000; ++i) {
            reader.fill(i, v);
            for (std::size_t k = 0; k < v.size(); ++k) {
                const auto random = std::find_if(study.random.begin(), study.random.end(), [&](const auto& r) {
                    return static_cast<std::size_t>(r.row.position - 1) == k;
                });
                const double expected = random == study.random.end()
                                            ? study.fixed[k]
                                            : columns[static_cast<std::size_t>(random - study.random.begin())][i];
                ASSERT_EQ(std::bit_cast<std::uint64_t>(v[k]), std::bit_cast<std::uint64_t>(expected))
                    << method << ", sample " << i << ", position " << k + 1;
            }
        }
        // A part of a column, made alone, is that part of the column.
        std::vector<double> part(777);
        set.values(1, 4000, 4777, part.data());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), columns[1].begin() + 4000)) << method;
    }
}

TEST(InputMoments, BlocksMergeToTheClosedFormOfOneToN)
{
    // 1, 2, ..., n: mean (n + 1) / 2 and population variance (n^2 - 1) / 12.
    // Two whole blocks and a part of one.
    const std::size_t n = 2500;
    std::vector<double> x(n);
    std::iota(x.begin(), x.end(), 1.0);
    std::vector<host::BlockMoments> blocks;
    for (std::size_t first = 0; first < n; first += host::moment_block)
        blocks.push_back(host::moments_of(x.data() + first, std::min(host::moment_block, n - first)));
    const host::InputMoments m = host::input_moments(blocks, 1);
    const double count = static_cast<double>(n);
    EXPECT_DOUBLE_EQ(m.mean[0], (count + 1.0) / 2.0);
    EXPECT_DOUBLE_EQ(m.sd[0], std::sqrt((count * count - 1.0) / 12.0));
}

double DUR_CALL sum_of_inputs(std::int32_t, double* v) { return v[0] + v[1]; }

TEST(InputMoments, TheEvaluationTakesThoseOfTheSamples)
{
    // The evaluation takes each block's moments while it holds the values:
    // the same bits as taking them from the samples afresh, for any number
    // of threads, and the plain two-pass moments to rounding.
    ScratchDir scratch;
    const host::Study study =
        uniform_study("[[correlation]]\ninputs = [\"w\", \"a1\"]\nrank = 0.5\n", 5000, "lhs");
    const host::SampleSet set = host::draw_samples(study, 2);
    const host::InputMoments fresh = host::sample_moments(set, 1);
    for (unsigned threads : {1u, 2u, 3u}) {
        host::Progress silent;
        const host::Evaluation ev = host::evaluate(study, set, sum_of_inputs, {50.0}, threads, silent);
        for (std::size_t j = 0; j < set.inputs.size(); ++j) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ev.sampled_inputs.mean[j]), std::bit_cast<std::uint64_t>(fresh.mean[j]));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ev.sampled_inputs.sd[j]), std::bit_cast<std::uint64_t>(fresh.sd[j]));
        }
    }
    for (std::size_t j = 0; j < set.inputs.size(); ++j) {
        const std::vector<double> x = set.column(j);
        double mean = 0.0, squares = 0.0;
        for (double v : x)
            mean += v;
        mean /= static_cast<double>(x.size());
        for (double v : x)
            squares += (v - mean) * (v - mean);
        EXPECT_NEAR(fresh.mean[j], mean, 1e-12 * std::abs(mean)) << j;
        EXPECT_NEAR(fresh.sd[j], std::sqrt(squares / static_cast<double>(x.size())), 1e-10 * fresh.sd[j]) << j;
    }
}

TEST(RankCorrelation, ThreeInputsKeepRanksThatAreTheColumnsOwn)
{
    // Each correlated column's ranks, the first one's taken from its
    // permutation without a sort, are the ranks of its values.
    ScratchDir scratch;
    for (const char* method : {"lhs", "mc"}) {
        const host::Study study = uniform_study(
            "[[correlation]]\ninputs = [\"w\", \"c\"]\nrank = 0.5\n"
            "[[correlation]]\ninputs = [\"c\", \"a1\"]\nrank = -0.3\n"
            "[[correlation]]\ninputs = [\"w\", \"a1\"]\nrank = 0.2\n",
            4001, method);
        const host::SampleSet set = host::draw_samples(study, 2);
        const auto ranks = ranks_in(set);
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_EQ(ranks[j], host::ranks_of(set.column(j))) << method << " input " << j;
        EXPECT_NEAR(host::rank_correlation(ranks[0], ranks[1]), 0.5, 0.05) << method;
        EXPECT_NEAR(host::rank_correlation(ranks[1], ranks[2]), -0.3, 0.05) << method;
        EXPECT_NEAR(host::rank_correlation(ranks[0], ranks[2]), 0.2, 0.05) << method;
    }
}

TEST(Samples, SameForAnyNumberOfThreads)
{
    ScratchDir scratch;
    for (const char* method : {"lhs", "mc"}) {
        const host::Study study =
            uniform_study("[[correlation]]\ninputs = [\"w\", \"a1\"]\nrank = 0.5\n", 3001, method);
        const host::SampleSet one = host::draw_samples(study, 1);
        const host::SampleSet three = host::draw_samples(study, 3);
        EXPECT_EQ(columns_of(one), columns_of(three)) << method;
        EXPECT_EQ(ranks_in(one), ranks_in(three)) << method;
    }
}

// One memory rule for every run, the commands' and the Python module's:
// only a study that holds a sample set must fit. FORM alone and Monte Carlo
// to a precision on a limit state keep no samples, whatever their count.
TEST(MemoryRule, OnlyAStudyThatHoldsASampleSetMustFit)
{
    const std::string chloride = "export = \"Mirkast_ti\"\nsamples = 4000000000\n";
    const std::string chloride_inputs = "[inputs]\ncover = { dist = \"normal\", mean = 50, sd = 8 }\n";
    const std::string limit_state = "samples = 4294967295\nmethod = \"mc\"\n[model]\nlibrary = \"" +
                                    textbook_models +
                                    "\"\nexport = \"nan_below_zero\"\ninputs = [\"x\"]\nresult = \"limit_state\"\n"
                                    "[inputs]\nx = { dist = \"normal\", mean = 2, sd = 1 }\n";
    struct Case {
        const char* name;
        std::string text;
        bool holds;
    };
    const Case cases[] = {
        {"sampling", chloride + chloride_inputs, true},
        {"FORM alone", chloride + "analysis = [\"form\"]\n" + chloride_inputs, false},
        {"sampling and FORM", chloride + "analysis = [\"sampling\", \"form\"]\n" + chloride_inputs, true},
        {"a limit state to a precision", "target_cov = 0.05\n" + limit_state, false},
        {"a limit state sampled whole", limit_state, true},
    };
    constexpr std::uint64_t one_mebibyte = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const host::Study study = host::parse_study(c.text, "s.toml");
        EXPECT_EQ(host::holds_sample_set(study), c.holds);
        if (c.holds) {
            try {
                host::check_memory(study, one_mebibyte);
                ADD_FAILURE() << "4e9 samples fitted in 1 MiB";
            } catch (const host::InputError& e) {
                EXPECT_NE(std::string(e.what()).find("s.toml:" + std::to_string(study.samples_line) + ": samples = "),
                          std::string::npos)
                    << e.what();
            }
        } else {
            EXPECT_NO_THROW(host::check_memory(study, one_mebibyte));
        }
        // A design's search by sampling holds the sample set in any case.
        EXPECT_THROW(host::check_sample_set_fits(study, one_mebibyte), host::InputError);
    }
}

// The analyses that hold something per sample of their own count are held
// to the same rule, naming their key: posterior_samples = 4294967295 ran
// the prior study and then ran out of memory (exit 1), and sobol_samples and
// subset_samples were not checked at all.
TEST(MemoryRule, AnAnalysisOwnSampleCountMustFitToo)
{
    const std::string head = "export = \"Mirkast_ti\"\nsamples = 1000\n";
    const std::string inputs = "[inputs]\ncover = { dist = \"normal\", mean = 50, sd = 8 }\n";
    const std::string evidence = "[[evidence]]\nkind = \"no_initiation\"\nage = 20\n";
    struct Case {
        const char* key;
        std::string huge;   // line 3 gives the key
        std::string small;
    };
    const Case cases[] = {
        {"sobol_samples", head + "sobol_samples = 100000000\nanalysis = [\"sobol\"]\n" + inputs,
         head + "sobol_samples = 1000\nanalysis = [\"sobol\"]\n" + inputs},
        {"subset_samples", head + "subset_samples = 100000000\nanalysis = [\"subset\"]\n" + inputs,
         head + "subset_samples = 1000\nanalysis = [\"subset\"]\n" + inputs},
        {"posterior_samples", head + "posterior_samples = 4294967295\nupdating = \"posterior\"\n" + inputs + evidence,
         head + "posterior_samples = 1000\nupdating = \"posterior\"\n" + inputs + evidence},
    };
    constexpr std::uint64_t one_gibibyte = std::uint64_t{1} << 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            host::check_memory(host::parse_study(c.huge, "s.toml"), one_gibibyte);
            ADD_FAILURE() << "fitted in 1 GiB";
        } catch (const host::InputError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("s.toml:3: " + std::string(c.key) + " = ")) << e.what();
            EXPECT_NE(std::string(e.what()).find("MB are available; at most "), std::string::npos) << e.what();
        }
        EXPECT_NO_THROW(host::check_memory(host::parse_study(c.small, "s.toml"), one_gibibyte));
    }
}

}  // namespace
}  // namespace dur::test
