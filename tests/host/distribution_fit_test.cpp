// Distributions fitted to data by maximum likelihood, against closed forms
// and a reference fit.
#include <cmath>
#include <string>
#include <vector>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/weibull.hpp>
#include <gtest/gtest.h>

#include "probability/distribution_fit.h"

namespace dur::test {
namespace {

using host::DistributionFit;

// Two fixed data sets, made by formula so that any tool can rebuild them.
std::vector<double> data_a()
{
    std::vector<double> x;
    for (int i = 0; i < 30; ++i)
        x.push_back(40.0 + 6.0 * std::sin(1.7 * i) + 0.05 * i);
    return x;
}

std::vector<double> data_b()
{
    std::vector<double> x;
    for (int i = 0; i < 50; ++i)
        x.push_back(12.0 + 3.0 * std::cos(0.9 * i) + 0.4 * (i % 7));
    return x;
}

// The normal and the lognormal have their maximum-likelihood estimates in
// closed form: the mean and the divisor-n sd, of the values or of their
// logarithms; the lognormal's mean and sd then follow from mu and sigma.
TEST(DistributionFit, NormalAndLognormalAreTheClosedForms)
{
    for (const std::vector<double>& x : {data_a(), data_b()}) {
        const double n = static_cast<double>(x.size());
        double mean = 0.0, log_mean = 0.0;
        for (double v : x) {
            mean += v / n;
            log_mean += std::log(v) / n;
        }
        double squares = 0.0, log_squares = 0.0;
        for (double v : x) {
            squares += (v - mean) * (v - mean);
            log_squares += (std::log(v) - log_mean) * (std::log(v) - log_mean);
        }
        const DistributionFit normal = host::fit_distribution("normal", x);
        EXPECT_NEAR(normal.parameters.at("mean"), mean, 1e-12 * mean);
        EXPECT_NEAR(normal.parameters.at("sd"), std::sqrt(squares / n), 1e-12 * mean);
        const double sigma2 = log_squares / n;
        const double log_mean_value = std::exp(log_mean + 0.5 * sigma2);
        const DistributionFit lognormal = host::fit_distribution("lognormal", x);
        EXPECT_NEAR(lognormal.parameters.at("mean"), log_mean_value, 1e-12 * log_mean_value);
        EXPECT_NEAR(lognormal.parameters.at("sd"), log_mean_value * std::sqrt(std::expm1(sigma2)),
                    1e-12 * log_mean_value);
        EXPECT_EQ(normal.count, x.size());
        EXPECT_NEAR(normal.aic, 4.0 - 2.0 * normal.log_likelihood, 1e-12);
    }
}

// The Gumbel (of largest and of smallest values) and the Weibull against
// SciPy 1.10.1's maximum-likelihood fits of the same data
// (scipy.stats.gumbel_r.fit, gumbel_l.fit, weibull_min.fit with floc = 0),
// their location, scale and shape turned into the mean and sd a study
// file gives; the log-likelihoods and the normal fit's Kolmogorov-Smirnov
// statistic are SciPy's too (logpdf summed; kstest). The p-value is
// Kolmogorov's limit with Stephens' correction, scipy.special.kolmogorov(
// (sqrt(n) + 0.12 + 0.11/sqrt(n)) D).
TEST(DistributionFit, GumbelAndWeibullAgreeWithAReferenceFit)
{
    struct Reference {
        const char* data;
        const char* kind;
        double mean;
        double sd;
        double log_likelihood;  // NaN: not taken
    };
    const double nan = std::nan("");
    const Reference references[] = {
        {"a", "gumbel", 40.71899956670261, 4.689217526315892, -85.89408877172974},
        {"a", "gumbel_min", 40.60102746028455, 4.842323785112983, nan},
        {"a", "weibull", 40.67852452067017, 4.4780142158551595, -86.0264213532832},
        {"a", "lognormal", 40.68108566012086, 4.222667993685899, -85.54097389543166},
        {"a", "normal", nan, nan, -85.61064834168845},
        {"b", "gumbel", 13.270557395709982, 2.283565219787007, -106.93369971791495},
        {"b", "gumbel_min", 13.186417856853524, 2.368249106320204, nan},
        {"b", "weibull", 13.246398386265168, 2.1084707115619685, -106.50345764457205},
        {"b", "lognormal", 13.244365566229343, 2.055862292597577, -106.08825837816154},
        {"b", "normal", nan, nan, -106.10324600510994},
    };
    for (const Reference& r : references) {
        SCOPED_TRACE(std::string(r.data) + " " + r.kind);
        const DistributionFit fit = host::fit_distribution(r.kind, r.data[0] == 'a' ? data_a() : data_b());
        if (!std::isnan(r.mean)) {
            EXPECT_NEAR(fit.parameters.at("mean"), r.mean, 1e-4 * r.mean);
            EXPECT_NEAR(fit.parameters.at("sd"), r.sd, 1e-4 * r.sd);
        }
        if (!std::isnan(r.log_likelihood)) {
            EXPECT_NEAR(fit.log_likelihood, r.log_likelihood, 1e-4 * std::abs(r.log_likelihood));
        }
    }
    const DistributionFit a = host::fit_distribution("normal", data_a());
    EXPECT_NEAR(a.ks_statistic, 0.13199932587139218, 1e-12);
    EXPECT_NEAR(a.ks_p_value, 0.6415219802248111, 1e-6);
    const DistributionFit b = host::fit_distribution("normal", data_b());
    EXPECT_NEAR(b.ks_statistic, 0.14040339777938593, 1e-12);
    EXPECT_NEAR(b.ks_p_value, 0.2575292374181473, 1e-6);
}

// On a large sample of one family (its quantiles at (i + 0.5) / n, a
// sample without noise), the lowest AIC picks that family.
TEST(DistributionFit, BestPicksTheGeneratingFamily)
{
    struct Family {
        const char* kind;
        double (*quantile)(double p);
    };
    const Family families[] = {
        {"normal", [](double p) { return boost::math::quantile(boost::math::normal_distribution<double>(45, 8), p); }},
        {"lognormal",
         [](double p) { return std::exp(boost::math::quantile(boost::math::normal_distribution<double>(3.8, 0.3), p)); }},
        {"weibull", [](double p) { return boost::math::quantile(boost::math::weibull_distribution<double>(2.0, 30), p); }},
        {"gumbel", [](double p) { return 20.0 - 4.0 * std::log(-std::log(p)); }},
        {"uniform", [](double p) { return 10.0 + 5.0 * p; }},
    };
    constexpr int n = 2000;
    for (const Family& f : families) {
        SCOPED_TRACE(f.kind);
        std::vector<double> x;
        for (int i = 0; i < n; ++i)
            x.push_back(f.quantile((i + 0.5) / n));
        const std::vector<DistributionFit> fits = host::fits_by_aic(x);
        ASSERT_FALSE(fits.empty());
        EXPECT_EQ(fits.front().kind, f.kind);
        EXPECT_GT(fits.front().ks_p_value, 0.9);  // a sample without noise fits its own family closely
    }
}

// What cannot be fitted says why.
TEST(DistributionFit, RefusesWhatItCannotFit)
{
    struct Bad {
        const char* kind;
        std::vector<double> data;
        const char* expected;
    };
    const Bad cases[] = {
        {"lognormal", {3.0, 4.0, -1.0, 5.0, 6.0}, "must be greater than 0 for a lognormal"},
        {"normal", {3.0, 3.0, 3.0, 3.0, 3.0}, "every value is the same"},
        {"beta", {0.1, 0.2, 0.3, 0.4, 0.5}, "a beta cannot be fitted"},
        {"weibull", {1.0, 2.0, 0.0, 3.0, 4.0}, "must be greater than 0 for a weibull"},
        // Readings that hardly vary ask for a shape past any weibull's: said
        // so, not as an sd the user never gave.
        {"weibull", {0.045, 0.04500001, 0.045, 0.04500002, 0.045, 0.045},
         "sd/mean = 2.45078e-07 is smaller than any weibull's (at least 0.00256136): the values hardly vary"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.kind);
        try {
            host::fit_distribution(c.kind, c.data);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// "best" that can fit nothing says why: six equal readings have one
// reason; others, each kind's.
TEST(DistributionFit, BestSaysWhyNothingCouldBeFitted)
{
    std::string why;
    EXPECT_TRUE(host::fits_by_aic(std::vector<double>(6, 0.045), &why).empty());
    EXPECT_EQ(why, "every value is the same: no distribution can be fitted; give a number");
    why.clear();
    EXPECT_FALSE(host::fits_by_aic(std::vector<double>{1.0, 2.0, 3.0, 4.5, 5.0}, &why).empty());
    EXPECT_EQ(why, "");
}

}  // namespace
}  // namespace dur::test
