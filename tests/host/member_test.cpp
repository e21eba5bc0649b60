// A member with spatial variability: the random fields have the
// correlation they are asked for, whichever way they are drawn, and the
// extent of corrosion over the member has the mean and spread that theory
// gives it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/owens_t.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "analysis/member_simulation.h"
#include "run/study_run.h"
#include "host_test_support.h"
#include "plugins/plugin_set.h"
#include "published_check.h"
#include "probability/random_field.h"
#include "scratch_dir.h"
#include "study/study_file.h"

namespace dur::test {
namespace {

using nlohmann::json;
using host::FieldCorrelation;
using host::FieldMethod;

// A default-constructed boost normal has mean 0 and standard deviation 1, so x must already be
// standardised.
double normal_cdf(double x) { return boost::math::cdf(boost::math::normal_distribution<double>(), x); }

// Phi_2(h, h; rho), the bivariate standard normal below (h, h), by Owen's
// T function: Phi_2(h, h; rho) = Phi(h) - 2 T(h, sqrt((1 - rho) / (1 + rho)))
// (Owen 1956, Annals of Mathematical Statistics 27, 1075-1090, eq. 3.1
// with k = h).
double bivariate_normal_cdf(double h, double rho)
{
    // Reached for a cell paired with itself, where the distance is 0 and rho is 1: both variables
    // are then the same one and the joint probability is Phi(h). It also keeps a rho rounded above
    // 1 from putting a negative number under the square root below, which would give NaN.
    if (rho >= 1.0)
        return normal_cdf(h);
    // At rho = 0 the second argument is 1, and 2 T(h, 1) = Phi(h) (1 - Phi(h)), which leaves
    // Phi(h)^2, as independence demands. For h = -1.25 that is 0.10565^2 = 0.01116. A rho of -1
    // would divide by zero, but the two correlation functions used here are exponentials and do
    // not go below 0.
    return normal_cdf(h) - 2.0 * boost::math::owens_t(h, std::sqrt((1.0 - rho) / (1.0 + rho)));
}

// Sample moments of a list.
struct Moments {
    // The defaults matter: moments_of adds to these fields from 0.
    double mean = 0.0;
    // Unbiased, which is what the sample covariance below is divided by as well.
    double variance = 0.0;  // with n - 1
    // Needed for the scatter of a sample variance when the values are not normal.
    double fourth = 0.0;    // central, with n
};

// Takes two passes, because the deviations need the finished mean. For {1, 2, 3} the mean is 2,
// the variance (1 + 0 + 1) / 2 = 1 and the fourth moment (1 + 0 + 1) / 3 = 0.667. A single value
// gives 0 / 0, a NaN variance; an empty list skips both loops and returns zeros.
Moments moments_of(const std::vector<double>& x)
{
    Moments m;
    const double n = static_cast<double>(x.size());
    for (double v : x)
        m.mean += v / n;
    for (double v : x) {
        const double d = v - m.mean;
        m.variance += d * d / (n - 1.0);
        m.fourth += d * d * d * d / n;
    }
    return m;
}

// One sampler set-up: a grid of columns by rows cells, with rows = 1 for a line, and a correlation
// length in the unit of the cell size, which the test sets to 0.5. The name only labels a failure.
struct FieldCase {
    const char* name;
    FieldMethod method;
    FieldCorrelation kind;
    std::size_t columns;
    std::size_t rows;
    double length;
};

// Each method is paired with both correlations on a line and on a plane where it applies. Two
// pairings are left out: the exponential correlation on a plane by kl, which the sampler refuses,
// and the gaussian on a line by cholesky. Grids are small enough for the Cholesky factor, so the
// methods meet the same problem sizes.
const FieldCase field_cases[] = {
    {"cholesky, exponential, line", FieldMethod::cholesky, FieldCorrelation::exponential, 30, 1, 1.5},
    {"cholesky, exponential, plane", FieldMethod::cholesky, FieldCorrelation::exponential, 12, 8, 1.5},
    {"cholesky, gaussian, plane", FieldMethod::cholesky, FieldCorrelation::gaussian, 12, 8, 1.0},
    {"circulant, exponential, line", FieldMethod::circulant, FieldCorrelation::exponential, 30, 1, 1.5},
    {"circulant, exponential, plane", FieldMethod::circulant, FieldCorrelation::exponential, 12, 8, 1.5},
    {"circulant, gaussian, line", FieldMethod::circulant, FieldCorrelation::gaussian, 30, 1, 1.0},
    {"circulant, gaussian, plane", FieldMethod::circulant, FieldCorrelation::gaussian, 12, 8, 1.0},
    {"kl, exponential, line", FieldMethod::karhunen_loeve, FieldCorrelation::exponential, 30, 1, 1.5},
    {"kl, gaussian, line", FieldMethod::karhunen_loeve, FieldCorrelation::gaussian, 30, 1, 1.0},
    {"kl, gaussian, plane", FieldMethod::karhunen_loeve, FieldCorrelation::gaussian, 12, 8, 1.0},
};

// The sample correlation of two cells over the realisations, against the
// correlation function at their distance; two fields of one draw are
// independent; each cell is standard normal. A sample correlation of n
// pairs scatters by (1 - rho^2) / sqrt(n) about rho.
TEST(RandomField, SampleCorrelationMatchesTheCorrelationFunction)
{
    // Sets the width of the tolerances as well as the run time: with 4000 draws, four standard
    // errors of a mean or of a zero correlation are 4 / sqrt(4000) = 0.063.
    constexpr std::size_t realisations = 4000;
    const double n = static_cast<double>(realisations);
    for (const FieldCase& c : field_cases) {
        SCOPED_TRACE(c.name);
        host::FieldCovariance covariance;
        covariance.grid = {c.columns, c.rows, 0.5};
        covariance.kind = c.kind;
        covariance.length = c.length;
        // A truncated expansion loses some of the variance. Keeping 99.99 % of it makes that loss
        // small beside the sampling tolerances, so the kl cases can be held to the same limits as
        // the exact methods.
        covariance.kl_share = 0.9999;
        const auto sampler = host::make_field_sampler(covariance, c.method);
        // Without this a sampler that quietly fell back on another method would pass the case
        // under the wrong name.
        ASSERT_EQ(sampler->plan().method, c.method);
        const auto drawer = sampler->drawer();
        const std::size_t cells = covariance.grid.cells();
        // A cell near the middle, and partners along, across and on the
        // diagonal.
        const std::size_t centre = (c.rows / 2) * c.columns + c.columns / 2 - 2;
        // Cells are numbered row by row, so adding c.columns moves one row on. On the 12 by 8 grid
        // the centre is 4 * 12 + 6 - 2 = 52, at row 4, column 4; the partners 53, 55 and 65 lie
        // 0.5, 1.5 and 0.707 away. Starting two columns left of the middle keeps centre + 3 in the
        // same row.
        std::vector<std::size_t> partners = {centre + 1, centre + 3};
        if (c.rows > 1)
            partners.push_back(centre + c.columns + 1);
        // Slot 0 holds the centre cell in the first field, slot 1 the same cell in the second
        // field, and slots 2 onwards the partners, hence the p + 2 below.
        std::vector<std::vector<double>> values(partners.size() + 2, std::vector<double>(realisations));
        // One draw writes two whole fields one after the other, so the second starts at index
        // cells. The buffer must hold both.
        std::vector<double> out(2 * cells);
        for (std::size_t r = 0; r < realisations; ++r) {
            // The realisation's number selects its stream, so each realisation has its own numbers
            // and the test gives the same result on every run.
            host::RandomStream stream(7, r);
            drawer->draw(stream, 2, out.data());
            values[0][r] = out[centre];
            values[1][r] = out[cells + centre];  // the second field
            for (std::size_t p = 0; p < partners.size(); ++p)
                values[p + 2][r] = out[partners[p]];
        }
        // Covariance over the product of the standard deviations. Both parts divide by n - 1, so
        // the divisor cancels and a list against itself gives 1 up to rounding.
        auto correlation = [&](const std::vector<double>& a, const std::vector<double>& b) {
            const Moments ma = moments_of(a), mb = moments_of(b);
            double s = 0.0;
            for (std::size_t r = 0; r < realisations; ++r)
                s += (a[r] - ma.mean) * (b[r] - mb.mean) / (n - 1.0);
            return s / std::sqrt(ma.variance * mb.variance);
        };
        const Moments at_centre = moments_of(values[0]);
        EXPECT_NEAR(at_centre.mean, 0.0, 4.0 / std::sqrt(n));
        // The sample variance of n standard normal values scatters by about sqrt(2 / n), so four
        // standard errors are 4 * sqrt(2 / 4000) = 0.089.
        EXPECT_NEAR(at_centre.variance, 1.0, 4.0 * std::sqrt(2.0 / n));
        EXPECT_NEAR(correlation(values[0], values[1]), 0.0, 4.0 / std::sqrt(n)) << "the two fields of a draw";
        for (std::size_t p = 0; p < partners.size(); ++p) {
            const double rho =
                host::field_correlation(c.kind, covariance.grid.distance(centre, partners[p]), c.length);
            // The tolerance narrows as rho nears 1. For neighbours 0.5 apart with an exponential
            // correlation of length 1.5, rho = exp(-1/3) = 0.717 and the limit is 4 * (1 - 0.513)
            // / 63.2 + 0.001 = 0.032. The added 1e-3 leaves a floor where the scatter would shrink
            // to almost nothing.
            EXPECT_NEAR(correlation(values[0], values[p + 2]), rho, 4.0 * (1.0 - rho * rho) / std::sqrt(n) + 1e-3)
                << "cells " << centre << " and " << partners[p];
        }
    }
}

// The correlation functions themselves: exp(-d / l) and exp(-(d / l)^2).
TEST(RandomField, CorrelationFunctions)
{
    // Exact equality is fair here: the ratios 1, 1/4 and 1/2, and the square of 1/2, have exact
    // binary values, so both sides take the exponential of the same number.
    EXPECT_EQ(host::field_correlation(FieldCorrelation::exponential, 2.0, 2.0), std::exp(-1.0));
    EXPECT_EQ(host::field_correlation(FieldCorrelation::exponential, 1.0, 4.0), std::exp(-0.25));
    EXPECT_EQ(host::field_correlation(FieldCorrelation::gaussian, 2.0, 2.0), std::exp(-1.0));
    EXPECT_EQ(host::field_correlation(FieldCorrelation::gaussian, 1.0, 2.0), std::exp(-0.25));
    // Zero distance must give exactly 1, since a cell's correlation with itself is its variance.
    EXPECT_EQ(host::field_correlation(FieldCorrelation::gaussian, 0.0, 2.0), 1.0);
}

// The method chosen when none is asked for, and what each says where it
// does not apply.
TEST(RandomField, TheFirstMethodThatAppliesIsChosenAndTheOthersSayWhy)
{
    // Leaves kl_share at its default; the cases that depend on the share set it themselves.
    auto covariance = [](std::size_t columns, std::size_t rows, FieldCorrelation kind, double length) {
        host::FieldCovariance c;
        c.grid = {columns, rows, 0.5};
        c.kind = kind;
        c.length = length;
        return c;
    };
    // 800 cells: the Cholesky factor; 8 000: too many for it, the circulant
    // embedding.
    EXPECT_EQ(host::make_field_sampler(covariance(40, 20, FieldCorrelation::exponential, 2.0), std::nullopt)
                  ->plan()
                  .method,
              FieldMethod::cholesky);
    // 200 * 40 = 8000 cells, above the limit of 2048 that the refusal of cholesky below states.
    const auto large = host::make_field_sampler(covariance(200, 40, FieldCorrelation::exponential, 2.0), std::nullopt);
    EXPECT_EQ(large->plan().method, FieldMethod::circulant);
    // A circulant embedding is periodic. With n cells along an axis the largest separation is n -
    // 1 steps, and the period must be at least 2 (n - 1) for the way round not to be shorter than
    // the direct one: 398 columns and 78 rows here.
    EXPECT_GE(large->plan().embedding_columns, 2u * 199u);
    EXPECT_GE(large->plan().embedding_rows, 2u * 39u);
    // A truncated expansion keeps at least the share asked for.
    host::FieldCovariance smooth = covariance(200, 40, FieldCorrelation::gaussian, 5.0);
    // Set before the sampler is made, because the share decides how many terms it keeps.
    smooth.kl_share = 0.95;
    const auto expansion = host::make_field_sampler(smooth, FieldMethod::karhunen_loeve);
    EXPECT_GE(expansion->plan().kept_share, 0.95);
    // A correlation length of 5 spans ten cells, so neighbours move almost together and few terms
    // carry most of the variance: fewer than 800 for 8000 cells. A count near the number of cells
    // would mean the truncation saves nothing.
    EXPECT_LT(expansion->plan().terms, smooth.grid.cells() / 10);

    // A set-up that must be refused, and a part of the exception's text that tells this refusal
    // from the others.
    struct Refusal {
        host::FieldCovariance covariance;
        FieldMethod method;
        const char* says;
    };
    const Refusal refusals[] = {
        {covariance(200, 40, FieldCorrelation::exponential, 2.0), FieldMethod::cholesky, "at most 2048 cells"},
        {covariance(20, 10, FieldCorrelation::exponential, 2.0), FieldMethod::karhunen_loeve,
         "needs the gaussian correlation"},
        // Nearly independent cells: every eigenvalue about 1, so a
        // truncation drops whole cells (their values were NaN).
        {covariance(10, 1, FieldCorrelation::exponential, 0.01), FieldMethod::karhunen_loeve,
         "leaves a cell 0 % of its variance"},
        {covariance(10, 1, FieldCorrelation::gaussian, 0.01), FieldMethod::karhunen_loeve,
         "leaves a cell 0 % of its variance"},
    };
    // Taken by value, because the share is changed on the copy while the table stays const.
    for (Refusal r : refusals) {
        SCOPED_TRACE(r.says);
        // With ten nearly independent cells each eigenvalue is about 1 out of a total of 10, so a
        // share of 0.9 is reached after about nine terms and some cell is left without variance. A
        // share close to 1 would keep all ten terms and the refusal would not arise.
        r.covariance.kl_share = 0.9;
        try {
            host::make_field_sampler(r.covariance, r.method);
            // Reached only when nothing was thrown. It marks the failure without leaving the loop,
            // so the remaining refusals are still tried; an exception of another type is not
            // caught here and fails the test.
            ADD_FAILURE() << "drawn";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
        }
    }
}

// A member of one normal cover field against a fixed depth (an own limit
// state g = cover - depth): every realisation's extent, drawn through the
// study engine as durhost draws it.
std::vector<double> cover_extents(const std::string& member, host::Study& study)
{
    // The caller's lines go in last, so they join fields = ["cover"] in the [member] table. They
    // must supply the length, the cell, the correlation length and the realisations. The depth is
    // a constant, which leaves the cover as the only source of scatter.
    const std::string text = "samples = 100\nseed = 3\n[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS
                             "\"\nexport = \"cover_margin\"\ninputs = [\"cover\", \"depth\"]\n"
                             "result = \"limit_state\"\n[inputs]\ncover = { dist = \"normal\", mean = 50, sd = 8 }\n"
                             "depth = 40\n[member]\nfields = [\"cover\"]\n" +
                             member;
    // Written to the caller's object, so that the caller can read the grid and the correlation
    // that were really used and compute the theory from them.
    study = host::parse_study(text, "m.toml");
    // Declared before the bound study and therefore destroyed after it, so the plugin set is still
    // there whenever bound.f is called.
    host::PluginSet plugins;
    const host::BoundStudy bound = host::bind_study(plugins, study);
    const auto fields = host::member_field_sampler(study);
    host::Progress silent;
    const host::MemberSimulation sim =
        host::simulate_member(study, *fields, bound.f, study.time.times(), 2, silent);
    std::vector<double> extents;
    // The share of a realisation's valid cells that failed. Both counts are converted first, so
    // the division is not an integer one: 3 of 20 gives 0.15, not 0. A realisation with no valid
    // cell would give NaN.
    for (std::size_t r = 0; r < sim.realisations; ++r)
        extents.push_back(static_cast<double>(sim.failed[r]) / static_cast<double>(sim.valid[r]));
    return extents;
}

// Var(extent) = mean over pairs of cells of Phi_2(-b, -b; rho_ij) - Phi(-b)^2,
// b the standardised margin (Sudret 2008, Reliability Engineering and
// System Safety 93, 410-422, eq. 18 for the extent of damage); its mean is
// Phi(-b). The sample variance of R extents scatters by
// sqrt((m4 - s^4) / R).
TEST(MemberExtent, MeanAndVarianceAreThoseOfTheCorrelatedCells)
{
    // A cell fails when 50 + 8 z < 40, that is z < -1.25, so Pf = Phi(-1.25) = 0.1056 for every
    // cell, whatever the correlation. Only the variance of the extent depends on the correlation.
    const double h = (40.0 - 50.0) / 8.0;  // -b
    const double pf = normal_cdf(h);
    struct Case {
        const char* name;
        std::string member;
    };
    // The grids have 20 cells (line) and 12 * 6 = 72 cells (plane), few enough for a Cholesky
    // factor to be chosen by default. The other two methods therefore have to be named to be run
    // through the whole study.
    const Case cases[] = {
        {"line, exponential", "length = 10\ncell = 0.5\ncorrelation = \"exponential\"\ncorrelation_length = 1.5\n"},
        {"line, gaussian", "length = 10\ncell = 0.5\ncorrelation = \"gaussian\"\ncorrelation_length = 1.5\n"},
        {"plane, exponential",
         "length = 6\nwidth = 3\ncell = 0.5\ncorrelation = \"exponential\"\ncorrelation_length = 1.5\n"},
        {"plane, gaussian", "length = 6\nwidth = 3\ncell = 0.5\ncorrelation = \"gaussian\"\ncorrelation_length = 1.5\n"},
        {"plane, circulant", "length = 6\nwidth = 3\ncell = 0.5\ncorrelation = \"exponential\"\n"
                             "correlation_length = 1.5\nfield_method = \"circulant\"\n"},
        {"plane, kl", "length = 6\nwidth = 3\ncell = 0.5\ncorrelation = \"gaussian\"\ncorrelation_length = 1.5\n"
                      "field_method = \"kl\"\nkl_variance = 0.9999\n"},
        // Correlation length to 0: independent cells, Var = Pf (1 - Pf) / n.
        {"independent cells", "length = 10\ncell = 0.5\ncorrelation_length = 1e-6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Study study;
        const std::vector<double> extents = cover_extents(c.member + "realisations = 4000\n", study);
        const host::FieldCovariance& cov = study.member->covariance;
        const std::size_t n = cov.grid.cells();
        // The sum runs over all n * n ordered pairs, the diagonal included. A cell paired with
        // itself adds Pf - Pf^2, and a pair with rho = 0 adds nothing, so correlation between
        // cells is what raises the variance above that of independent cells.
        double variance = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                const double rho = host::field_correlation(cov.kind, cov.grid.distance(i, j), cov.length);
                variance += (bivariate_normal_cdf(h, rho) - pf * pf) / static_cast<double>(n * n);
            }
        const Moments m = moments_of(extents);
        const double r = static_cast<double>(extents.size());
        const char* const source = "extent of damage (Sudret 2008, Reliab. Eng. Syst. Saf. 93, eq. 18), "
                                   "Owen's T (Owen 1956)";
        // Four standard errors of the mean, estimated from the extents themselves. For the
        // independent cells that is about 4 * sqrt(0.00472 / 4000) = 0.0044 on a mean of 0.1056.
        // The realisations are independent even though the cells within one are not.
        expect_published(source, std::string("mean extent, ") + c.name, pf, m.mean, 4.0 * std::sqrt(m.variance / r));
        // The extent is bounded between 0 and 1 and skewed at this Pf, so the normal law's scatter
        // of sqrt(2 / R) times the variance does not apply and the sample's fourth moment is used.
        expect_published(source, std::string("variance of the extent, ") + c.name, variance, m.variance,
                         4.0 * std::sqrt((m.fourth - m.variance * m.variance) / r));
        // Checks the theory's sum, not the simulation. At a correlation length of 1e-6 the
        // correlation of cells 0.5 apart underflows to 0, only the diagonal remains, and the sum
        // is 20 * 0.0945 / 400 = 0.00472.
        if (std::string(c.name) == "independent cells") {
            EXPECT_NEAR(variance, pf * (1.0 - pf) / static_cast<double>(n), 1e-12);
        }
    }
}

// Correlation length to infinity: the member fails whole or not at all,
// and P(extent = 1) = Pf.
TEST(MemberExtent, AFullyCorrelatedMemberFailsWholeOrNotAtAll)
{
    host::Study study;
    const std::vector<double> extents =
        cover_extents("length = 10\ncell = 0.5\ncorrelation_length = 1e7\nrealisations = 4000\n", study);
    const double pf = normal_cdf(-1.25);
    // Comparing with 1.0 exactly is sound, because a count divided by itself is exactly 1 and zero
    // over a count is exactly 0.
    const double whole = static_cast<double>(std::count(extents.begin(), extents.end(), 1.0));
    const double none = static_cast<double>(std::count(extents.begin(), extents.end(), 0.0));
    const double r = static_cast<double>(extents.size());
    // The length is finite, so the cells are almost but not perfectly correlated, and a cover
    // lying almost on the limit can split a member. Up to 4 of the 4000 realisations may do so.
    EXPECT_GE((whole + none) / r, 0.999);
    // Whole failures are counted like trials of probability Pf, so the limit is four binomial
    // standard errors: 4 * sqrt(0.0945 / 4000) = 0.019.
    EXPECT_NEAR(whole / r, pf, 4.0 * std::sqrt(pf * (1.0 - pf) / r));
}

// Fourteen lines, the last of them inside a [[correlation]] table, so whatever is appended must
// open a table of its own. The refusal test below counts lines from here: adding or removing a
// line moves every line number it expects. The 20000 samples also appear in the tolerance band of
// the mean-extent test.
const std::string marine_inputs =
    "export = \"Mirkast_ti\"\nsamples = 20000\nmethod = \"lhs\"\nseed = 5\n"
    "time = { start = 0, end = 100, step = 10 }\n[inputs]\n"
    "cover = { dist = \"normal\", mean = 45, sd = 8 }\ncs = { dist = \"lognormal\", mean = 3.0, sd = 0.9 }\n"
    "cth = { dist = \"truncated_normal\", mean = 0.6, sd = 0.15, min = 0.2, max = 1.2 }\n"
    "w = { dist = \"normal\", mean = 165, sd = 6 }\nc = { dist = \"normal\", mean = 360, sd = 12 }\n"
    "[[correlation]]\ninputs = [\"w\", \"c\"]\nrank = 0.6\n";

// Only the cover is made a field by the case that uses this, so k is drawn once and shared by all
// cells of a realisation. That correlates the cells further, but leaves each cell's own
// distribution, and so the mean extent, unchanged.
const std::string depth_inputs =
    "samples = 20000\nseed = 5\ntime = { start = 0, end = 80, step = 10 }\n[model]\nlibrary = \"" DUR_TEXTBOOK_MODELS
    "\"\nexport = \"root_time_depth\"\ninputs = [\"k\", \"t\", \"cover\"]\nresult = \"depth\"\ncover = \"cover\"\n"
    "time = \"t\"\n[inputs]\nk = { dist = \"normal\", mean = 4, sd = 1 }\n"
    "cover = { dist = \"normal\", mean = 30, sd = 5 }\n";

// Every cell has the point's distribution, so the mean extent is the point
// study's Pf(t), within both estimates' sampling bands.
TEST(MemberExtent, TheMeanExtentIsThePointStudysPf)
{
    // A label and a complete study, whose realisations must stay at 2000 to match the band below.
    struct Case {
        const char* name;
        std::string study;
    };
    const Case cases[] = {
        {"initiation time, two fields", marine_inputs + "[member]\nlength = 5\nwidth = 2\ncell = 0.5\n"
                                                        "fields = [\"cover\", \"cs\"]\ncorrelation_length = 2\n"
                                                        "realisations = 2000\n"},
        {"depth, a field and an input drawn once",
         depth_inputs + "[member]\nlength = 10\ncell = 0.5\nfields = [\"cover\"]\ncorrelation = \"gaussian\"\n"
                        "correlation_length = 1\nrealisations = 2000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_text("s.toml", c.study);
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--threads", "2", "--quiet"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const json summary = json::parse(read_file("out/summary.json"));
        const json& curve = summary["curve"];
        const json& extent = summary["member"]["extent"];
        // The two arrays are compared index by index, so they must cover the same times.
        ASSERT_EQ(curve.size(), extent.size());
        int compared = 0;
        for (std::size_t k = 0; k < curve.size(); ++k) {
            const double pf = curve[k]["Pf"].get<double>();
            const double mean = extent[k]["mean"].get<double>();
            const double sd = extent[k]["sd"].get<double>();
            // Four standard errors of the difference: the extent's spread over 2000 realisations
            // and the binomial scatter of 20000 point samples. With Pf = 0.1 and sd = 0.2 that is
            // 4 * sqrt(0.00002 + 0.0000045) = 0.020. A realisation counts as one observation,
            // since its cells are correlated.
            const double band = 4.0 * std::sqrt(sd * sd / 2000.0 + pf * (1.0 - pf) / 20000.0);
            // The 1e-12 allows for rounding at times where Pf is 0 or 1 and the band closes to
            // nothing.
            EXPECT_NEAR(mean, pf, band + 1e-12) << "t = " << curve[k]["t_years"];
            compared += pf > 0.01;
        }
        // Two curves that stay at 0 would agree perfectly and prove nothing, so at least three
        // times must have a Pf above 1 %.
        EXPECT_GE(compared, 3) << "too few times with initiation to compare";
    }
}

// A kept realisation with nothing to draw (initiation beyond 1e300 years in
// every cell, which the map leaves blank): gnuplot refused a map whose
// every point is blank, and the study failed, exit 1, with no results. The
// map is drawn empty, with a note.
TEST(MemberExtent, AMapWithNothingToDrawIsDrawnEmptyWithANote)
{
    ScratchDir scratch;
    // Every T lies above the 1e300 limit yet is still a finite double, so the cells are blank
    // because of their size and not because of an infinity or a NaN.
    write_text("s.toml", "samples = 1000\nseed = 5\ntime = { start = 0, end = 100, step = 10 }\n[model]\nlibrary = \"" +
                             textbook_models +
                             "\"\nexport = \"initiation_at\"\ninputs = [\"T\"]\nresult = \"time\"\n[inputs]\n"
                             "T = { dist = \"uniform\", min = 1e301, max = 2e301 }\n[member]\nlength = 5\ncell = 0.5\n"
                             "fields = [\"T\"]\ncorrelation_length = 2\nrealisations = 50\n");
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--keep-samples"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The note is looked for in the gnuplot script, and the picture's existence is checked
    // separately: a script alone would not show that the drawing succeeded.
    EXPECT_NE(read_file("out/member_map.gp").find("no cell of this realisation has a value to draw"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("out/member_map.svg")) << r.output;
}

// The same study, seed and thread count give the same bits; the
// realisations do not depend on the threads at all. --keep-samples maps
// the first realisation.
TEST(MemberExtent, SameStudySeedAndThreadsGiveTheSameBits)
{
    ScratchDir scratch;
    write_text("s.toml", marine_inputs + "[member]\nlength = 5\nwidth = 2\ncell = 0.5\nfields = [\"cover\", \"cs\"]\n"
                                         "correlation_length = 2\nrealisations = 500\n");
    std::vector<json> members;
    std::vector<std::string> maps;
    // The first two runs are identical and test repeatability; the third uses one thread and tests
    // that the split of the work does not matter.
    for (const char* threads : {"2", "2", "1"}) {
        // The number of results so far names the directory, giving out0, out1 and out2, so no run
        // overwrites the files of another.
        const std::string out = "out" + std::to_string(members.size());
        const RunResult r =
            run_durhost({"study", "s.toml", "-o", out, "--threads", threads, "--keep-samples", "--quiet"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        // Only the member's part is compared, because the promise of independence from the thread
        // count is made for the realisations and not for the rest of the summary.
        members.push_back(json::parse(read_file(out + "/summary.json"))["member"]);
        maps.push_back(read_file(out + "/member_map.csv"));
        EXPECT_TRUE(std::filesystem::exists(out + "/member_map.png"));
    }
    EXPECT_EQ(members[0], members[1]);
    EXPECT_EQ(members[0], members[2]);
    EXPECT_EQ(maps[0], maps[1]);
    EXPECT_EQ(maps[0], maps[2]);
    // 5 / 0.5 = 10 cells by 2 / 0.5 = 4 make 40, and the file has one line more than it has cells.
    // One realisation is therefore in the map, not all 500.
    EXPECT_EQ(std::count(maps[0].begin(), maps[0].end(), '\n'), 1 + 10 * 4);
    // No method is asked for, and 40 cells are well within the Cholesky limit.
    EXPECT_EQ(members[0]["field_method"]["name"], "cholesky");
    EXPECT_EQ(members[0]["cells"], 40);
}

// Each bad [member] is exit 2 with the file, the line and what was
// expected.
TEST(MemberExtent, BadMembersAreRefusedAtTheirLine)
{
    const std::string head = marine_inputs + "[member]\n";  // [member] on line 15
    // An expected line of at + k is the k-th line under the [member] header. A missing key has no
    // line of its own, so it is reported at the header.
    const int at = 15;
    // Three valid lines. After a "length" line they fill at + 2 to at + 4, which is why an extra
    // key added behind them is expected at at + 5.
    const std::string good_rest = "cell = 0.5\nfields = [\"cover\"]\ncorrelation_length = 2\n";
    struct Case {
        std::string member;
        int line;
        const char* says;
    };
    // Each case spoils one thing and keeps the rest valid, so that the message can come only from
    // that. Sizes are picked to cross a limit: 5.2 / 0.5 = 10.4 cells is not whole, 3000 by 3000
    // at 0.5 is 36 million cells, and 50 by 25 is 5000 cells, over the 2048 that cholesky takes.
    const Case cases[] = {
        {"length = 5\ncell = 0.5\nfields = [\"csat\"]\ncorrelation_length = 2\n", at + 3,
         "the field \"csat\" is not a random input of the study"},
        {"length = 5\ncell = 0.5\nfields = [\"nope\"]\ncorrelation_length = 2\n", at + 3, "is not a random input"},
        {"length = 5\ncell = 0.5\nfields = [\"cover\", \"cover\"]\ncorrelation_length = 2\n", at + 3,
         "named twice"},
        {"length = 5\ncell = 0.5\nfields = []\ncorrelation_length = 2\n", at + 3, "fields must be a list"},
        {"length = 5\n" + good_rest.substr(0, 0) + "fields = [\"cover\"]\ncorrelation_length = 2\n", at,
         "[member] needs cell"},
        {"length = 5\ncell = 6\nfields = [\"cover\"]\ncorrelation_length = 2\n", at + 2, "larger than the member"},
        {"length = 5\nwidth = 2\ncell = 3\nfields = [\"cover\"]\ncorrelation_length = 2\n", at + 3,
         "larger than the member"},
        {"length = 0\n" + good_rest, at + 1, "length must be greater than 0"},
        {"length = -3\n" + good_rest, at + 1, "length must be greater than 0"},
        {"length = 5\nwidth = -1\n" + good_rest, at + 2, "width must be 0"},
        {"length = 5.2\n" + good_rest, at + 1, "not a whole number of 0.5 m cells"},
        {"length = 5\ncell = 0\nfields = [\"cover\"]\ncorrelation_length = 2\n", at + 2, "cell must be greater than 0"},
        {"length = 5\ncell = 0.5\nfields = [\"cover\"]\ncorrelation_length = 0\n", at + 4,
         "correlation_length must be greater than 0"},
        {"length = 5\ncell = 0.5\nfields = [\"cover\"]\ncorrelation_length = -1\n", at + 4,
         "correlation_length must be greater than 0"},
        {"length = 5\ncell = 0.5\nfields = [\"cover\"]\n", at, "[member] needs correlation_length"},
        {"length = 5\n" + good_rest + "correlation = \"spherical\"\n", at + 5, "correlation must be"},
        {"length = 5\n" + good_rest + "extent_thresholds = [0.05, 1.0]\n", at + 5, "between 0 and 1"},
        {"length = 5\n" + good_rest + "extent_thresholds = [0]\n", at + 5, "between 0 and 1"},
        {"length = 5\n" + good_rest + "extent_thresholds = []\n", at + 5, "between 0 and 1"},
        {"length = 5\n" + good_rest + "extent_thresholds = [0.1, 0.1]\n", at + 5, "given twice"},
        {"length = 5\n" + good_rest + "realisations = 1\n", at + 5, "realisations must be a whole number, at least 2"},
        {"length = 5\n" + good_rest + "realisations = 2.5\n", at + 5, "realisations must be a whole number"},
        {"length = 5\n" + good_rest + "realisations = 20000000\n", at + 5, "too many to keep"},
        {"length = 5\n" + good_rest + "field_method = \"fft\"\n", at + 5, "field_method must be"},
        {"length = 5\n" + good_rest + "kl_variance = 1.5\n", at + 5, "kl_variance must be a share"},
        {"length = 5\n" + good_rest + "colour = 1\n", at + 5, "unknown key \"colour\" in [member]"},
        {"length = 3000\nwidth = 3000\ncell = 0.5\nfields = [\"cover\"]\ncorrelation_length = 2\n", at + 3,
         "too many"},
        // Known only when the fields are set up: still before any sampling.
        {"length = 50\nwidth = 25\n" + good_rest + "field_method = \"cholesky\"\n", at,
         "cannot be drawn by cholesky: a Cholesky factor takes at most 2048 cells"},
        {"length = 5\nwidth = 2\n" + good_rest + "field_method = \"kl\"\n", at,
         "a truncated expansion on a plane needs the gaussian correlation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        ScratchDir scratch;
        write_text("s.toml", head + c.member);
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--quiet"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find("s.toml:" + std::to_string(c.line) + ": "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // A refused study must leave no output directory behind, so the check has to come before
        // anything is written.
        EXPECT_FALSE(std::filesystem::exists("out"));
    }
    // A member with evidence, and a member that is not a table.
    ScratchDir scratch;
    write_text("s.toml", "member = 3\n" + marine_inputs);
    RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--quiet"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("s.toml:1: member must be a table"), std::string::npos) << r.output;
    write_text("s.toml", marine_inputs + "[[evidence]]\nkind = \"no_initiation\"\nage = 20\n[member]\nlength = 5\n" +
                             good_rest);
    r = run_durhost({"study", "s.toml", "-o", "out", "--quiet"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("s.toml:18: a [member] study takes no evidence"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace dur::test
