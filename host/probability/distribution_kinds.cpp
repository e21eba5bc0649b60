// Every kind of distribution a study may give, each whole in its own
// section: how its parameters are checked and made into a model, the
// model's quantiles, distribution function, survival function and density,
// and, where the kind can be fitted to measurements, its maximum-likelihood
// parameters. The table at the end lists them; nothing else names a kind.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <boost/math/constants/constants.hpp>
#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/extreme_value.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/triangular.hpp>
#include <boost/math/distributions/uniform.hpp>
#include <boost/math/distributions/weibull.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/tools/roots.hpp>

#include "probability/distribution.h"

namespace dur::host {
namespace {

namespace bm = boost::math;
using Model = Distribution::Model;
using ModelPointer = std::shared_ptr<const Model>;
using Parameters = DistributionParameters;
using Values = std::span<const double>;

// Above this, a beta's shape parameters make Boost's quantile slow (tens of
// microseconds and rising steeply), while the distribution is normal to well
// within what sampling can tell.
constexpr double beta_shape_limit = 1e10;
// How closely the roots of likelihood equations and moment equations are
// solved.
constexpr int root_bits = 50;
constexpr std::uintmax_t root_iterations = 200;

std::string value_text(double v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

void require_positive_sd(double sd)
{
    if (!(sd > 0.0))
        refuse("sd must be > 0 (got " + value_text(sd) + ")");
}

void require_order(double low, double high)
{
    if (!(low < high))
        refuse("min must be less than max (got " + value_text(low) + " and " + value_text(high) + ")");
    if (!std::isfinite(high - low))
        refuse("max - min overflows (got " + value_text(low) + " and " + value_text(high) + ")");
}

double mean_of(Values x) { return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size()); }

// The root of a decreasing or increasing f between `low` and `high`,
// widened by factors of 4 until f changes sign.
template <typename F>
double likelihood_root(F f, double low, double high, const char* what)
{
    double f_low = f(low), f_high = f(high);
    for (int k = 0; k < 60 && std::signbit(f_low) == std::signbit(f_high); ++k) {
        low /= 4.0;
        high *= 4.0;
        f_low = f(low);
        f_high = f(high);
    }
    if (std::signbit(f_low) == std::signbit(f_high) || !std::isfinite(f_low) || !std::isfinite(f_high))
        throw std::invalid_argument(std::string("the likelihood of a ") + what + " has no maximum for these data");
    bm::tools::eps_tolerance<double> tolerance(root_bits);
    std::uintmax_t iterations = root_iterations;
    const auto [a, b] = bm::tools::toms748_solve(f, low, high, f_low, f_high, tolerance, iterations);
    return 0.5 * (a + b);
}

// A kind that is one of Boost's distributions as it stands.
template <typename D>
class BoostModel final : public Model {
public:
    explicit BoostModel(D d) : d_(d) {}
    double quantile(double u) const override { return bm::quantile(d_, u); }
    double quantile_above(double q) const override { return bm::quantile(bm::complement(d_, q)); }
    double cdf(double x) const override
    {
        const auto [low, high] = bm::support(d_);
        return x <= low ? 0.0 : x >= high ? 1.0 : bm::cdf(d_, x);
    }
    double survival(double x) const override
    {
        const auto [low, high] = bm::support(d_);
        return x <= low ? 1.0 : x >= high ? 0.0 : bm::cdf(bm::complement(d_, x));
    }
    double density(double x) const override
    {
        const auto [low, high] = bm::support(d_);
        return x < low || x > high ? 0.0 : bm::pdf(d_, x);
    }

private:
    D d_;
};

template <typename D>
ModelPointer boost_model(D d)
{
    return std::make_shared<const BoostModel<D>>(d);
}

// --- normal: mean and sd ---------------------------------------------------

ModelPointer make_normal(const Parameters& p)
{
    require_positive_sd(p.at("sd"));
    return boost_model(bm::normal_distribution<double>(p.at("mean"), p.at("sd")));
}

Parameters fit_normal(Values x)
{
    const double mean = mean_of(x);
    double squares = 0.0;
    for (double v : x)
        squares += (v - mean) * (v - mean);
    return {{"mean", mean}, {"sd", std::sqrt(squares / static_cast<double>(x.size()))}};
}

// --- lognormal: the variable's own mean and sd -----------------------------

ModelPointer make_lognormal(const Parameters& p)
{
    const double mean = p.at("mean"), sd = p.at("sd");
    require_positive_sd(sd);
    if (!(mean > 0.0))
        refuse("lognormal mean must be > 0 (got " + value_text(mean) + ")");
    // Parameters of the underlying normal from the variable's own moments.
    const double cov = sd / mean;
    const double sigma = std::sqrt(std::log1p(cov * cov));
    const double mu = std::log(mean) - 0.5 * sigma * sigma;
    if (!(sigma > 0.0) || !std::isfinite(sigma) || !std::isfinite(mu))
        refuse("lognormal: sd/mean = " + value_text(cov) + " is out of the range that can be sampled");
    return boost_model(bm::lognormal_distribution<double>(mu, sigma));
}

Parameters fit_lognormal(Values x)
{
    const double n = static_cast<double>(x.size());
    double mu = 0.0;
    for (double v : x)
        mu += std::log(v);
    mu /= n;
    double squares = 0.0;
    for (double v : x)
        squares += (std::log(v) - mu) * (std::log(v) - mu);
    const double sigma2 = squares / n;
    const double mean = std::exp(mu + 0.5 * sigma2);
    return {{"mean", mean}, {"sd", mean * std::sqrt(std::expm1(sigma2))}};
}

// --- uniform: min and max --------------------------------------------------

ModelPointer make_uniform(const Parameters& p)
{
    require_order(p.at("min"), p.at("max"));
    return boost_model(bm::uniform_distribution<double>(p.at("min"), p.at("max")));
}

Parameters fit_uniform(Values x)
{
    return {{"min", *std::min_element(x.begin(), x.end())}, {"max", *std::max_element(x.begin(), x.end())}};
}

// --- truncated_normal: the parent's mean and sd, cut to [min, max] ---------

// A window above the parent's mean is sampled from the upper tail's
// probabilities, where they keep their precision.
class TruncatedNormal final : public Model {
public:
    TruncatedNormal(bm::normal_distribution<double> parent, double min, double max, bool upper_tail, double p_min,
                    double p_max)
        : parent_(parent), min_(min), max_(max), upper_tail_(upper_tail), p_min_(p_min), p_max_(p_max)
    {
    }
    double quantile(double u) const override
    {
        const double x = upper_tail_ ? bm::quantile(bm::complement(parent_, p_min_ - u * (p_min_ - p_max_)))
                                     : bm::quantile(parent_, p_min_ + u * (p_max_ - p_min_));
        return inside(x);
    }
    double quantile_above(double q) const override
    {
        // P(X > x) of the parent: what lies above the window, and the share
        // q of the window's own probability.
        const double x = upper_tail_ ? bm::quantile(bm::complement(parent_, p_max_ + q * (p_min_ - p_max_)))
                                     : bm::quantile(bm::complement(parent_, bm::cdf(bm::complement(parent_, max_)) +
                                                                                q * (p_max_ - p_min_)));
        return inside(x);
    }
    double cdf(double x) const override
    {
        if (x <= min_)
            return 0.0;
        if (x >= max_)
            return 1.0;
        return upper_tail_ ? (p_min_ - bm::cdf(bm::complement(parent_, x))) / (p_min_ - p_max_)
                           : (bm::cdf(parent_, x) - p_min_) / (p_max_ - p_min_);
    }
    double survival(double x) const override
    {
        if (x <= min_)
            return 1.0;
        if (x >= max_)
            return 0.0;
        // Both from the parent's upper tail, where a window that ends in
        // it keeps the precision of its last probabilities.
        return upper_tail_ ? (bm::cdf(bm::complement(parent_, x)) - p_max_) / (p_min_ - p_max_)
                           : (bm::cdf(bm::complement(parent_, x)) - bm::cdf(bm::complement(parent_, max_))) /
                                 (p_max_ - p_min_);
    }
    double density(double x) const override
    {
        return x < min_ || x > max_ ? 0.0 : bm::pdf(parent_, x) / std::abs(p_max_ - p_min_);
    }

private:
    // Rounding in the probabilities must not carry a sample past its own
    // bounds.
    double inside(double x) const { return x < min_ ? min_ : (x > max_ ? max_ : x); }

    bm::normal_distribution<double> parent_;
    double min_;
    double max_;
    bool upper_tail_;
    double p_min_;  // lower tail: P(X <= min); upper tail: P(X > min)
    double p_max_;  // lower tail: P(X <= max); upper tail: P(X > max)
};

ModelPointer make_truncated_normal(const Parameters& p)
{
    const double mean = p.at("mean"), sd = p.at("sd"), min = p.at("min"), max = p.at("max");
    require_positive_sd(sd);
    require_order(min, max);
    // mean and sd are those of the normal before truncation.
    const bm::normal_distribution<double> parent(mean, sd);
    const bool upper_tail = min > mean;
    const double p_min = upper_tail ? bm::cdf(bm::complement(parent, min)) : bm::cdf(parent, min);
    const double p_max = upper_tail ? bm::cdf(bm::complement(parent, max)) : bm::cdf(parent, max);
    if (!(upper_tail ? p_min > p_max : p_max > p_min))
        refuse("truncated_normal: [min, max] lies so far in the tail of the normal (mean " + value_text(mean) + ", sd " +
               value_text(sd) + ") that it holds no probability that can be sampled");
    return std::make_shared<const TruncatedNormal>(parent, min, max, upper_tail, p_min, p_max);
}

// --- gumbel (largest values): mean and sd ----------------------------------

double gumbel_scale(double sd) { return sd * std::sqrt(6.0) / bm::constants::pi<double>(); }

ModelPointer make_gumbel(const Parameters& p)
{
    // Scale from the sd, location from the mean.
    require_positive_sd(p.at("sd"));
    const double scale = gumbel_scale(p.at("sd"));
    const double location = p.at("mean") - bm::constants::euler<double>() * scale;
    return boost_model(bm::extreme_value_distribution<double>(location, scale));
}

// Gumbel of largest values by maximum likelihood (e.g. Johnson, Kotz and
// Balakrishnan, Continuous Univariate Distributions 2, 22.7): the scale b
// solves b = mean(x) - sum x e^(-x/b) / sum e^(-x/b), and then the
// location is u = -b log(mean e^(-x/b)). Exponents are taken from the
// smallest value, where they cannot overflow.
std::pair<double, double> gumbel_location_scale(Values x)
{
    const double smallest = *std::min_element(x.begin(), x.end());
    const double mean = mean_of(x);
    auto weighted_mean = [&](double b, double& mean_weight) {
        double sum = 0.0, weighted = 0.0;
        for (double v : x) {
            const double w = std::exp(-(v - smallest) / b);
            sum += w;
            weighted += v * w;
        }
        mean_weight = sum / static_cast<double>(x.size());
        return weighted / sum;
    };
    double ignored = 0.0;
    const auto equation = [&](double b) { return b - mean + weighted_mean(b, ignored); };
    double sd = 0.0;
    for (double v : x)
        sd += (v - mean) * (v - mean);
    sd = std::sqrt(sd / static_cast<double>(x.size()));
    const double start = gumbel_scale(sd);
    const double b = likelihood_root(equation, 0.5 * start, 2.0 * start, "Gumbel");
    double mean_weight = 0.0;
    weighted_mean(b, mean_weight);
    return {smallest - b * std::log(mean_weight), b};
}

// The mean and sd of a Gumbel of largest values with location u, scale b.
Parameters gumbel_moments(double u, double b)
{
    return {{"mean", u + bm::constants::euler<double>() * b}, {"sd", bm::constants::pi<double>() * b / std::sqrt(6.0)}};
}

Parameters fit_gumbel(Values x)
{
    const auto [u, b] = gumbel_location_scale(x);
    return gumbel_moments(u, b);
}

// --- gumbel_min (smallest values): mean and sd -----------------------------

// -Y with Y the Gumbel of largest values of -X.
class GumbelMin final : public Model {
public:
    explicit GumbelMin(bm::extreme_value_distribution<double> reflected) : reflected_(reflected) {}
    double quantile(double u) const override { return -bm::quantile(bm::complement(reflected_, u)); }
    double quantile_above(double q) const override { return -bm::quantile(reflected_, q); }
    double cdf(double x) const override { return bm::cdf(bm::complement(reflected_, -x)); }
    double survival(double x) const override { return bm::cdf(reflected_, -x); }
    double density(double x) const override { return bm::pdf(reflected_, -x); }

private:
    bm::extreme_value_distribution<double> reflected_;  // of -X
};

ModelPointer make_gumbel_min(const Parameters& p)
{
    require_positive_sd(p.at("sd"));
    const double scale = gumbel_scale(p.at("sd"));
    const double location = -p.at("mean") - bm::constants::euler<double>() * scale;
    return std::make_shared<const GumbelMin>(bm::extreme_value_distribution<double>(location, scale));
}

Parameters fit_gumbel_min(Values x)
{
    std::vector<double> negated(x.size());
    std::transform(x.begin(), x.end(), negated.begin(), [](double v) { return -v; });
    const auto [u, b] = gumbel_location_scale(negated);
    Parameters p = gumbel_moments(u, b);
    p["mean"] = -p["mean"];
    return p;
}

// --- weibull: mean and sd of a positive variable ---------------------------

// Weibull shape k from the coefficient of variation: the variable's
// CoV^2 = Gamma(1 + 2/k) / Gamma(1 + 1/k)^2 - 1 falls as k grows.
double weibull_shape(double cov)
{
    auto excess = [cov](double k) {
        const double g1 = bm::tgamma(1.0 + 1.0 / k);
        const double g2 = bm::tgamma(1.0 + 2.0 / k);
        return g2 / (g1 * g1) - 1.0 - cov * cov;
    };
    const double low = 0.05, high = 500.0;
    // Said in the user's terms: data that hardly vary ask for a shape past
    // any a weibull takes, not for a finite sd.
    auto reach = [&](double k) { return value_text(std::sqrt(excess(k) + cov * cov)); };
    if (!(excess(high) <= 0.0))
        refuse("weibull: sd/mean = " + value_text(cov) + " is smaller than any weibull's (at least " + reach(high) +
               "): the values hardly vary; fit another kind, or give a number");
    if (!(excess(low) >= 0.0))
        refuse("weibull: sd/mean = " + value_text(cov) + " is larger than any weibull's (at most " + reach(low) + ")");
    bm::tools::eps_tolerance<double> tolerance(root_bits);
    std::uintmax_t iterations = root_iterations;
    const auto [a, b] = bm::tools::toms748_solve(excess, low, high, tolerance, iterations);
    return 0.5 * (a + b);
}

// The Weibull of a positive variable with this mean and sd.
bm::weibull_distribution<double> weibull_of(double mean, double sd)
{
    const double shape = weibull_shape(sd / mean);
    const double scale = mean / bm::tgamma(1.0 + 1.0 / shape);
    return bm::weibull_distribution<double>(shape, scale);
}

ModelPointer make_weibull(const Parameters& p)
{
    require_positive_sd(p.at("sd"));
    if (!(p.at("mean") > 0.0))
        refuse("weibull mean must be > 0 (got " + value_text(p.at("mean")) + ")");
    return boost_model(weibull_of(p.at("mean"), p.at("sd")));
}

// Weibull by maximum likelihood: the shape k solves
// sum x^k ln x / sum x^k - 1/k - mean(ln x) = 0, and the scale is
// (mean x^k)^(1/k) (Cohen, Technometrics 7 (1965) 579-588). Powers are
// taken of x / max(x), where they cannot overflow.
Parameters fit_weibull(Values x)
{
    const double largest = *std::max_element(x.begin(), x.end());
    double mean_log = 0.0;
    for (double v : x)
        mean_log += std::log(v);
    mean_log /= static_cast<double>(x.size());
    const auto equation = [&](double k) {
        double sum = 0.0, weighted = 0.0;
        for (double v : x) {
            const double p = std::pow(v / largest, k);
            sum += p;
            weighted += p * std::log(v);
        }
        return weighted / sum - 1.0 / k - mean_log;
    };
    const double k = likelihood_root(equation, 0.5, 5.0, "Weibull");
    double sum = 0.0;
    for (double v : x)
        sum += std::pow(v / largest, k);
    const double scale = largest * std::pow(sum / static_cast<double>(x.size()), 1.0 / k);
    const double g1 = bm::tgamma(1.0 + 1.0 / k), g2 = bm::tgamma(1.0 + 2.0 / k);
    return {{"mean", scale * g1}, {"sd", scale * std::sqrt(g2 - g1 * g1)}};
}

// --- weibull_max: mean, sd and the bound max -------------------------------

// A variable bounded above, as max - Y with Y Weibull: the usual model of a
// relative humidity near saturation.
class WeibullMax final : public Model {
public:
    WeibullMax(bm::weibull_distribution<double> reflected, double max) : reflected_(reflected), max_(max) {}
    double quantile(double u) const override { return max_ - bm::quantile(bm::complement(reflected_, u)); }
    double quantile_above(double q) const override { return max_ - bm::quantile(reflected_, q); }
    double cdf(double x) const override { return x >= max_ ? 1.0 : bm::cdf(bm::complement(reflected_, max_ - x)); }
    double survival(double x) const override { return x >= max_ ? 0.0 : bm::cdf(reflected_, max_ - x); }
    double density(double x) const override { return x >= max_ ? 0.0 : bm::pdf(reflected_, max_ - x); }

private:
    bm::weibull_distribution<double> reflected_;  // of max - X
    double max_;
};

ModelPointer make_weibull_max(const Parameters& p)
{
    const double mean = p.at("mean"), sd = p.at("sd"), max = p.at("max");
    require_positive_sd(sd);
    if (!(mean < max))
        refuse("weibull_max mean must be below max (got " + value_text(mean) + " and " + value_text(max) + ")");
    return std::make_shared<const WeibullMax>(weibull_of(max - mean, sd), max);
}

// --- beta: mean and sd between min and max ---------------------------------

class ScaledBeta final : public Model {
public:
    ScaledBeta(bm::beta_distribution<double> unit, double min, double max) : unit_(unit), min_(min), max_(max) {}
    double quantile(double u) const override { return min_ + bm::quantile(unit_, u) * (max_ - min_); }
    double quantile_above(double q) const override
    {
        return min_ + bm::quantile(bm::complement(unit_, q)) * (max_ - min_);
    }
    double cdf(double x) const override
    {
        return x <= min_ ? 0.0 : x >= max_ ? 1.0 : bm::cdf(unit_, (x - min_) / (max_ - min_));
    }
    double survival(double x) const override
    {
        return x <= min_ ? 1.0 : x >= max_ ? 0.0 : bm::cdf(bm::complement(unit_, (x - min_) / (max_ - min_)));
    }
    double density(double x) const override
    {
        return x <= min_ || x >= max_ ? 0.0 : bm::pdf(unit_, (x - min_) / (max_ - min_)) / (max_ - min_);
    }

private:
    bm::beta_distribution<double> unit_;
    double min_;
    double max_;
};

ModelPointer make_beta(const Parameters& p)
{
    const double mean = p.at("mean"), sd = p.at("sd"), min = p.at("min"), max = p.at("max");
    require_positive_sd(sd);
    require_order(min, max);
    const double width = max - min;
    const double m = (mean - min) / width;
    const double v = (sd / width) * (sd / width);
    if (!(m > 0.0 && m < 1.0) || !(v < m * (1.0 - m)))
        refuse("beta: mean " + value_text(mean) + " and sd " + value_text(sd) + " do not fit between min and max");
    const double common = m * (1.0 - m) / v - 1.0;
    if (!(common <= beta_shape_limit))
        refuse("beta: sd " + value_text(sd) + " is too small for the range [" + value_text(min) + ", " + value_text(max) +
               "] to sample (a + b = " + value_text(common) +
               " exceeds 1e10); so narrow a beta is a normal distribution: use dist = \"normal\"");
    return std::make_shared<const ScaledBeta>(bm::beta_distribution<double>(m * common, (1.0 - m) * common), min,
                                              max);
}

// --- triangular: min, mode and max -----------------------------------------

ModelPointer make_triangular(const Parameters& p)
{
    const double min = p.at("min"), mode = p.at("mode"), max = p.at("max");
    require_order(min, max);
    if (!(mode >= min && mode <= max))
        refuse("triangular mode must lie between min and max (got " + value_text(mode) + ")");
    return boost_model(bm::triangular_distribution<double>(min, mode, max));
}

// --- the table -------------------------------------------------------------

constexpr const char* mean_sd[] = {"mean", "sd"};
constexpr const char* min_max[] = {"min", "max"};
constexpr const char* mean_sd_min_max[] = {"mean", "sd", "min", "max"};
constexpr const char* min_mode_max[] = {"min", "mode", "max"};
constexpr const char* mean_sd_max[] = {"mean", "sd", "max"};

const Distribution::Kind kind_table[] = {
    {"normal",           mean_sd,         make_normal,           fit_normal,     false},
    {"lognormal",        mean_sd,         make_lognormal,        fit_lognormal,  true},
    {"uniform",          min_max,         make_uniform,          fit_uniform,    false},
    {"truncated_normal", mean_sd_min_max, make_truncated_normal, nullptr,        false},
    {"gumbel",           mean_sd,         make_gumbel,           fit_gumbel,     false},
    {"weibull",          mean_sd,         make_weibull,          fit_weibull,    true},
    {"beta",             mean_sd_min_max, make_beta,             nullptr,        false},
    {"triangular",       min_mode_max,    make_triangular,       nullptr,        false},
    {"weibull_max",      mean_sd_max,     make_weibull_max,      nullptr,        false},
    {"gumbel_min",       mean_sd,         make_gumbel_min,       fit_gumbel_min, false},
};

}  // namespace

std::span<const Distribution::Kind> Distribution::kinds() { return kind_table; }

}  // namespace dur::host
