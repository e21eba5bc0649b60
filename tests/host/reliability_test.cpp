// FORM, SORM and sampling to a target precision, held against published
// results and closed forms.
#include <cmath>
#include <vector>

#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <gtest/gtest.h>

#include "published_check.h"

#include "reliability/form.h"
#include "reliability/probability_sampling.h"
#include "reliability/sorm.h"
#include "probability/standard_space.h"

namespace dur::test {
namespace {

using host::Distribution;
using host::FormResult;
using host::LimitState;
using host::Matrix;
using host::StandardSpace;

Matrix identity(std::size_t n)
{
    Matrix m(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        m[i][i] = 1.0;
    return m;
}

// Two normal inputs and a linear limit state: beta = (mR - mS) / sqrt(sR^2
// + sS^2) exactly (Cornell's index), alpha along the standardised means,
// no curvature.
TEST(Form, LinearLimitStateOfNormalsGivesCornellsIndex)
{
    const Distribution r = Distribution::make("normal", {{"mean", 10}, {"sd", 1.5}});
    const Distribution s = Distribution::make("normal", {{"mean", 4}, {"sd", 2}});
    const StandardSpace space({&r, &s}, identity(2));
    LimitState g([](const std::vector<double>& x) { return x[0] - x[1]; }, space);
    const FormResult f = host::form(g, {0.0, 0.0});
    ASSERT_TRUE(f.converged);
    EXPECT_NEAR(f.beta, 6.0 / 2.5, 1e-6);
    EXPECT_NEAR(f.alpha[0], -0.6, 1e-5);
    EXPECT_NEAR(f.alpha[1], 0.8, 1e-5);
    const host::SormResult s2 = host::sorm(g, f);
    ASSERT_EQ(s2.curvatures.size(), 1u);
    EXPECT_NEAR(s2.curvatures[0], 0.0, 1e-4);
    EXPECT_NEAR(s2.beta_breitung, f.beta, 1e-4);
}

// Convergence is judged in the standard space, absolutely: from the origin
// or from the answer itself, and whatever the scale of g, FORM finds
// Cornell's index; a g that tends to zero and never reaches it (a
// lognormal time before anything could fail) has no design point.
TEST(Form, ConvergesFromColdAndWarmStartsAndNotWhereNoSurfaceIs)
{
    const Distribution r = Distribution::make("normal", {{"mean", 10}, {"sd", 1.5}});
    const Distribution s = Distribution::make("normal", {{"mean", 4}, {"sd", 2}});
    const StandardSpace space({&r, &s}, identity(2));
    const std::vector<double> answer = {-0.6 * 2.4, 0.8 * 2.4};  // beta alpha, beta = 6 / 2.5
    struct Case {
        const char* name;
        double scale;
        std::vector<double> start;
    };
    const Case cases[] = {
        {"cold", 1.0, {0.0, 0.0}},
        {"warm, at the answer", 1.0, answer},
        {"warm, near the answer", 1.0, {answer[0] + 1e-3, answer[1] - 1e-3}},
        {"cold, g in large units", 1e12, {0.0, 0.0}},
        {"cold, g in small units", 1e-12, {0.0, 0.0}},
        {"warm, g in small units", 1e-12, answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LimitState g([&](const std::vector<double>& x) { return c.scale * (x[0] - x[1]); }, space);
        const FormResult f = host::form(g, c.start);
        ASSERT_TRUE(f.converged);
        EXPECT_NEAR(f.beta, 2.4, 1e-6);
        EXPECT_LE(f.iterations, 5);
    }
    // g = T, a lognormal time: positive everywhere, tending to 0 only as u
    // goes to minus infinity.
    const Distribution t = Distribution::make("lognormal", {{"mean", 40}, {"sd", 20}});
    const StandardSpace one({&t}, identity(1));
    LimitState never([](const std::vector<double>& x) { return x[0]; }, one);
    EXPECT_FALSE(host::form(never, {0.0}).converged);
}

// An input that g does not read moves nothing.
TEST(Form, AnIgnoredInputLeavesBetaUnchanged)
{
    const Distribution r = Distribution::make("lognormal", {{"mean", 10}, {"sd", 1.5}});
    const Distribution s = Distribution::make("gumbel", {{"mean", 4}, {"sd", 1}});
    const Distribution idle = Distribution::make("uniform", {{"min", 0}, {"max", 1}});
    const StandardSpace two({&r, &s}, identity(2));
    const StandardSpace three({&r, &s, &idle}, identity(3));
    LimitState g2([](const std::vector<double>& x) { return x[0] - x[1]; }, two);
    LimitState g3([](const std::vector<double>& x) { return x[0] - x[1]; }, three);
    const FormResult f2 = host::form(g2, {0.0, 0.0});
    const FormResult f3 = host::form(g3, {0.0, 0.0, 0.0});
    ASSERT_TRUE(f2.converged && f3.converged);
    EXPECT_NEAR(f3.beta, f2.beta, 1e-9);
    EXPECT_EQ(f3.alpha[2], 0.0);
}

// A load R against a fixed resistance s far in R's upper tail: g = s - R,
// with s the value R exceeds with probability Phi(-beta), so that FORM's
// index is beta exactly. The thresholds come from the closed forms of each
// distribution's upper tail; beta 7.5 and 9 lie where Phi(beta) rounds to
// 1 in a double, so the map to the inputs must go through Phi(-u).
TEST(Form, FindsDesignPointsFarInTheUpperTail)
{
    struct Case {
        const char* kind;
        host::DistributionParameters parameters;
        double (*threshold)(double q);  // the value exceeded with probability q
    };
    const Case cases[] = {
        {"normal", {{"mean", 0}, {"sd", 1}},
         [](double q) { return -boost::math::quantile(boost::math::normal_distribution<double>(), q); }},
        // Mean 1 and sd 0.5: sigma^2 = ln(1.25), mu = -sigma^2 / 2.
        {"lognormal", {{"mean", 1}, {"sd", 0.5}},
         [](double q) {
             const double sigma = std::sqrt(std::log(1.25));
             const double z = -boost::math::quantile(boost::math::normal_distribution<double>(), q);
             return std::exp(-0.5 * sigma * sigma + sigma * z);
         }},
        // Largest values, mean 10 and sd 2: P(X > x) = 1 - exp(-exp(-(x - loc) / scale)).
        {"gumbel", {{"mean", 10}, {"sd", 2}},
         [](double q) {
             const double scale = 2.0 * std::sqrt(6.0) / 3.141592653589793;
             const double loc = 10.0 - 0.5772156649015329 * scale;
             return loc - scale * std::log(-std::log1p(-q));
         }},
    };
    for (const Case& c : cases)
        for (const double beta : {7.5, 9.0}) {
            SCOPED_TRACE(std::string(c.kind) + " at beta " + std::to_string(beta));
            const Distribution r = Distribution::make(c.kind, c.parameters);
            const double s = c.threshold(boost::math::cdf(boost::math::normal_distribution<double>(), -beta));
            const StandardSpace space({&r}, identity(1));
            LimitState g([s](const std::vector<double>& x) { return s - x[0]; }, space);
            const FormResult f = host::form(g, {0.0});
            ASSERT_TRUE(f.converged);
            // FORM stops at |g| below 1e-6 of its value at the start.
            EXPECT_NEAR(f.beta, beta, 1e-5);
            EXPECT_NEAR(f.x[0], s, 1e-6 * std::abs(s));
        }
}

// A parabolic failure surface u2 = b + k/2 u1^2 in the standard space:
// SORM must find the curvature k, and Breitung's formula then reads
// Phi(-b) / sqrt(1 + b k).
TEST(Sorm, FindsTheCurvatureOfAParaboloid)
{
    const Distribution n = Distribution::make("normal", {{"mean", 0}, {"sd", 1}});
    const StandardSpace space({&n, &n}, identity(2));
    const double b = 2.5, k = 0.3;
    LimitState g([&](const std::vector<double>& x) { return b + 0.5 * k * x[0] * x[0] - x[1]; }, space);
    const FormResult f = host::form(g, {0.0, 0.0});
    ASSERT_TRUE(f.converged);
    EXPECT_NEAR(f.beta, b, 1e-6);
    const host::SormResult s = host::sorm(g, f);
    ASSERT_EQ(s.curvatures.size(), 1u);
    EXPECT_NEAR(s.curvatures[0], k, 1e-4);
    const double tail = boost::math::cdf(boost::math::complement(boost::math::normal_distribution<double>(), b));
    EXPECT_NEAR(s.pf_breitung, tail / std::sqrt(1.0 + b * k), 1e-9);
    // Tvedt's three terms lie between FORM and Breitung for a convex safe set.
    EXPECT_LT(s.pf_tvedt, tail);
}

// SORM's formulas are asymptotic in a large beta: where the origin of the
// standard space fails (beta <= 0) or a factor 1 + beta kappa is not
// positive they give no probability, and none is given (NaN), never a
// beta of -inf beside a finite sampled one. Where they apply, Breitung's
// reads Phi(-beta) / prod sqrt(1 + beta kappa) (Breitung 1984).
TEST(Sorm, GivesNothingOutsideItsDomain)
{
    struct Case {
        double beta;
        std::vector<double> kappa;
        bool applies;
    };
    const Case cases[] = {
        {2.5, {0.3}, true},
        {1.0, {-0.2, 0.4}, true},
        {-0.5, {0.3}, false},   // the origin fails
        {0.0, {0.1}, false},
        {2.0, {-0.6}, false},   // 1 + beta kappa < 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beta);
        const host::SormResult s = host::sorm_from_curvatures(c.beta, c.kappa);
        EXPECT_EQ(host::sorm_applies(s), c.applies);
        if (!c.applies) {
            EXPECT_TRUE(std::isnan(s.beta_breitung));
            EXPECT_FALSE(std::isinf(s.beta_hohenbichler) || std::isinf(s.beta_tvedt));
            continue;
        }
        double product = 1.0;
        for (const double k : c.kappa)
            product *= std::sqrt(1.0 + c.beta * k);
        const double tail =
            boost::math::cdf(boost::math::complement(boost::math::normal_distribution<double>(), c.beta));
        EXPECT_NEAR(s.pf_breitung, tail / product, 1e-12);
    }
}

// A limit state that gives NaN for half the standard space: NaN is neither a
// failure nor a survival. g = u - 1 where u >= 0, NaN below, so Pf is
// P(u < 1 | u >= 0) = (Phi(1) - 1/2) / (1/2) = 0.682689 (the normal
// integral), and every NaN is counted.
TEST(MonteCarlo, LeavesNanResultsOutOfPf)
{
    const Distribution n = Distribution::make("normal", {{"mean", 0}, {"sd", 1}});
    const StandardSpace space({&n}, identity(1));
    LimitState g([](const std::vector<double>& x) { return x[0] < 0.0 ? NAN : x[0] - 1.0; }, space);
    const host::ProbabilityEstimate e = host::monte_carlo(g, {.seed = 3, .max_calls = 40000});
    EXPECT_EQ(e.calls, 40000u);
    EXPECT_NEAR(static_cast<double>(e.nan_results), 20000.0, 4.0 * std::sqrt(10000.0));
    const double exact = 2.0 * boost::math::cdf(boost::math::normal_distribution<double>(), 1.0) - 1.0;
    EXPECT_LT(e.pf_low, exact);
    EXPECT_GT(e.pf_high, exact);

    LimitState never([](const std::vector<double>&) { return NAN; }, space);
    const host::ProbabilityEstimate none = host::monte_carlo(never, {.seed = 3, .max_calls = 500});
    EXPECT_EQ(none.nan_results, 500u);
    EXPECT_TRUE(std::isnan(none.pf));
}

// Where the origin of the standard space fails, importance sampling around
// the design point estimates the safe domain and gives Pf as 1 - that:
// g = u1 - 1 - 0.1 u2 for standard normals is linear, so
// Pf = Phi(1 / sqrt(1.01)) = 0.8396 exactly (Cornell's index, beta < 0).
TEST(ImportanceSampling, EstimatesTheComplementWhereTheOriginFails)
{
    const Distribution n = Distribution::make("normal", {{"mean", 0}, {"sd", 1}});
    const StandardSpace space({&n, &n}, identity(2));
    LimitState g([](const std::vector<double>& x) { return x[0] - 1.0 - 0.1 * x[1]; }, space);
    const FormResult f = host::form(g, {0.0, 0.0});
    ASSERT_TRUE(f.converged);
    ASSERT_LT(f.beta, 0.0);
    const host::ProbabilityEstimate e =
        host::importance_sampling(g, f.u, {.seed = 5, .max_calls = 20000, .target_cov = 0.01}, f.beta < 0.0);
    const double exact = boost::math::cdf(boost::math::normal_distribution<double>(), 1.0 / std::sqrt(1.01));
    EXPECT_TRUE(e.target_reached);
    EXPECT_LE(e.pf, 1.0);
    EXPECT_LE(e.pf_high, 1.0);
    EXPECT_NEAR(e.pf, exact, 4.0 * e.pf * e.cov);
}

// Nataf: for two lognormals the copula correlation has a closed form,
// rho0 = ln(1 + rho da db) / sqrt(ln(1 + da^2) ln(1 + db^2)) (Liu and Der
// Kiureghian, Probabilistic Engineering Mechanics 1(2), 1986); two normals
// keep their correlation.
TEST(Nataf, CopulaCorrelationMatchesTheClosedForms)
{
    const Distribution a = Distribution::make("lognormal", {{"mean", 500}, {"sd", 100}});
    const Distribution b = Distribution::make("lognormal", {{"mean", 10}, {"sd", 4}});
    for (const double rho : {0.3, -0.5, 0.8}) {
        const double da = 0.2, db = 0.4;
        const double exact = std::log(1.0 + rho * da * db) / std::sqrt(std::log(1.0 + da * da) * std::log(1.0 + db * db));
        EXPECT_NEAR(host::copula_correlation(a, b, rho), exact, 2e-5) << rho;
    }
    const Distribution n1 = Distribution::make("normal", {{"mean", 5}, {"sd", 2}});
    const Distribution n2 = Distribution::make("normal", {{"mean", -1}, {"sd", 7}});
    // Two normals reach every correlation, however strong.
    for (const double rho : {0.45, 0.9999, -0.99999})
        EXPECT_EQ(host::copula_correlation(n1, n2, rho), rho) << rho;
    EXPECT_THROW(host::copula_correlation(a, b, -0.99), std::invalid_argument);
}

// The example with three correlated inputs of Der Kiureghian's chapter on
// first- and second-order reliability methods (Engineering Design
// Reliability Handbook, CRC Press, 2005, ch. 14): X1 lognormal (500, 100),
// X2 normal (2000, 400), X3 uniform with mean 5 and sd 0.5, Pearson
// correlations 0.3, 0.2, 0.2; g = 1.7 - X2 / (1000 X3) - (X1 / (200 X3))^2.
// Published: beta_FORM = 3.7347, design point (927, 2535, 4.378), beta of
// Breitung's SORM 3.854.
TEST(Form, TextbookProblemWithThreeCorrelatedInputs)
{
    const Distribution x1 = Distribution::make("lognormal", {{"mean", 500}, {"sd", 100}});
    const Distribution x2 = Distribution::make("normal", {{"mean", 2000}, {"sd", 400}});
    const double half = 0.5 * std::sqrt(3.0);
    const Distribution x3 = Distribution::make("uniform", {{"min", 5 - half}, {"max", 5 + half}});
    const std::vector<const Distribution*> marginals = {&x1, &x2, &x3};
    Matrix copula = identity(3);
    const double rho[3][3] = {{1, 0.3, 0.2}, {0.3, 1, 0.2}, {0.2, 0.2, 1}};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            if (i != j)
                copula[i][j] = host::copula_correlation(*marginals[i], *marginals[j], rho[i][j]);
    const StandardSpace space(marginals, copula);
    LimitState g(
        [](const std::vector<double>& x) {
            const double r = x[0] / (200.0 * x[2]);
            return 1.7 - x[1] / (1000.0 * x[2]) - r * r;
        },
        space);
    const FormResult f = host::form(g, {0.0, 0.0, 0.0});
    ASSERT_TRUE(f.converged);
    const char* handbook = "Der Kiureghian 2005, Engineering Design Reliability Handbook, ch. 14";
    expect_published(handbook, "FORM beta, three correlated inputs", 3.7347, f.beta, 5e-4);
    expect_published(handbook, "FORM design point x1", 927, f.x[0], 2);
    expect_published(handbook, "FORM design point x2", 2535, f.x[1], 3);
    expect_published(handbook, "FORM design point x3", 4.378, f.x[2], 3e-3);
    const host::SormResult s = host::sorm(g, f);
    expect_published(handbook, "SORM (Breitung) beta, three correlated inputs", 3.854, s.beta_breitung, 2e-3);
    RecordProperty("form_calls", static_cast<int>(f.calls));
    RecordProperty("sorm_calls", static_cast<int>(s.calls));
}

// An axially loaded bar: yield strength R lognormal (300, 30) MPa, force F
// normal (75 000, 5 000) N, diameter 20 mm, g = R - F / (pi D^2 / 4). The
// exact Pf, 0.0291982, is the integral of P(R < F / A) over F; FORM is off
// it since the surface is curved in the standard space.
class Bar : public ::testing::Test {
protected:
    const Distribution r = Distribution::make("lognormal", {{"mean", 300}, {"sd", 30}});
    const Distribution f = Distribution::make("normal", {{"mean", 75000}, {"sd", 5000}});
    const StandardSpace space{{&r, &f}, identity(2)};
    static double area() { return M_PI * 20.0 * 20.0 / 4.0; }
    LimitState g{[](const std::vector<double>& x) { return x[0] - x[1] / area(); }, space};
    static constexpr double exact_pf = 0.0291982;
};

TEST_F(Bar, ExactProbabilityByIntegration)
{
    // Cross-check of the published figure: Pf = E_F[F_R(F / A)].
    const double cov = 0.1;
    const boost::math::lognormal_distribution<double> strength(std::log(300) - 0.5 * std::log1p(cov * cov),
                                                               std::sqrt(std::log1p(cov * cov)));
    const boost::math::normal_distribution<double> force(75000, 5000);
    const double pf = boost::math::quadrature::gauss_kronrod<double, 61>::integrate(
        [&](double x) { return boost::math::cdf(strength, x / area()) * boost::math::pdf(force, x); }, 25000, 125000);
    expect_published("the integral of P(R < F / A) over F (closed form, Gauss-Kronrod)", "Pf of the axially loaded bar",
                     exact_pf, pf, 1e-7);
}

TEST_F(Bar, FormGivesItsPublishedIndexAndImportance)
{
    const FormResult result = host::form(g, {0.0, 0.0});
    ASSERT_TRUE(result.converged);
    const char* bar = "the axially loaded bar, published FORM solution";
    expect_published(bar, "FORM beta of the bar", 1.8810, result.beta, 1e-3);
    expect_published(bar, "FORM alpha of the strength", -0.847, result.alpha[0], 2e-3);
    expect_published(bar, "FORM alpha of the force", 0.531, result.alpha[1], 2e-3);
}

TEST_F(Bar, MonteCarloStopsAtTheTargetPrecision)
{
    const host::ProbabilityEstimate e = host::monte_carlo(g, {.seed = 7, .max_calls = 1000000, .target_cov = 0.05});
    EXPECT_TRUE(e.target_reached);
    EXPECT_LE(e.cov, 0.05);
    EXPECT_GE(e.calls, 10000u);
    EXPECT_LE(e.calls, 16000u);
    EXPECT_LE(e.pf_low, exact_pf);
    EXPECT_GE(e.pf_high, exact_pf);
}

TEST_F(Bar, ImportanceSamplingReachesThePrecisionInFewCalls)
{
    const FormResult design = host::form(g, {0.0, 0.0});
    const host::ProbabilityEstimate e =
        host::importance_sampling(g, design.u, {.seed = 7, .max_calls = 100000, .target_cov = 0.05});
    EXPECT_TRUE(e.target_reached);
    EXPECT_LE(e.calls, 1500u);
    EXPECT_NEAR(e.pf, exact_pf, 3.0 * 0.05 * exact_pf);
}

}  // namespace
}  // namespace dur::test
