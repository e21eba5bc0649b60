#include "probability/distribution.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <variant>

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

namespace dur::host {

// A normal cut to [min, max]; mean and sd are those of the parent normal.
// A window above the parent's mean is sampled from the upper tail's
// probabilities, where they keep their precision.
struct TruncatedNormal {
    boost::math::normal_distribution<double> parent;
    double min;
    double max;
    bool upper_tail;
    double p_min;  // lower tail: P(X <= min); upper tail: P(X > min)
    double p_max;  // lower tail: P(X <= max); upper tail: P(X > max)
};

// A variable bounded above, as max - Y with Y Weibull: the usual model of a
// relative humidity near saturation.
struct WeibullMax {
    boost::math::weibull_distribution<double> reflected;  // of max - X
    double max;
};

// Smallest values: -Y with Y the Gumbel of largest values of -X.
struct GumbelMin {
    boost::math::extreme_value_distribution<double> reflected;  // of -X
};

struct ScaledBeta {
    boost::math::beta_distribution<double> unit;
    double min;
    double max;
};

struct Distribution::Model {
    template <typename D>
    Model(D d) : kind(std::move(d))  // NOLINT(google-explicit-constructor): each make_ returns its kind
    {
    }
    std::variant<boost::math::normal_distribution<double>, boost::math::lognormal_distribution<double>,
                 boost::math::uniform_distribution<double>, TruncatedNormal,
                 boost::math::extreme_value_distribution<double>, boost::math::weibull_distribution<double>,
                 ScaledBeta, boost::math::triangular_distribution<double>, WeibullMax, GumbelMin>
        kind;
};

namespace {

namespace bm = boost::math;
using Model = Distribution::Model;
using Parameters = DistributionParameters;

// The most extreme probabilities that sampling asks a quantile for: Latin
// hypercube strata of tens of millions of samples reach below 1e-23, and the
// largest double below 1 stands for the top.
constexpr double lowest_probability = 1e-300;
constexpr double highest_probability = 0x1.fffffffffffffp-1;

// Above this, a beta's shape parameters make Boost's quantile slow (tens of
// microseconds and rising steeply), while the distribution is normal to well
// within what sampling can tell.
constexpr double beta_shape_limit = 1e10;

std::string number(double v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}

[[noreturn]] void reject(const std::string& what) { throw std::invalid_argument(what); }

void require_positive_sd(double sd)
{
    if (!(sd > 0.0))
        reject("sd must be > 0 (got " + number(sd) + ")");
}

void require_order(double low, double high)
{
    if (!(low < high))
        reject("min must be less than max (got " + number(low) + " and " + number(high) + ")");
    if (!std::isfinite(high - low))
        reject("max - min overflows (got " + number(low) + " and " + number(high) + ")");
}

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
    if (!(excess(low) >= 0.0) || !(excess(high) <= 0.0))
        reject("weibull: coefficient of variation sd/mean = " + number(cov) + " is out of reach");
    bm::tools::eps_tolerance<double> tolerance(50);
    std::uintmax_t iterations = 200;
    const auto [a, b] = bm::tools::toms748_solve(excess, low, high, tolerance, iterations);
    return 0.5 * (a + b);
}

Model make_normal(const Parameters& p)
{
    require_positive_sd(p.at("sd"));
    return bm::normal_distribution<double>(p.at("mean"), p.at("sd"));
}

Model make_lognormal(const Parameters& p)
{
    const double mean = p.at("mean"), sd = p.at("sd");
    require_positive_sd(sd);
    if (!(mean > 0.0))
        reject("lognormal mean must be > 0 (got " + number(mean) + ")");
    // Parameters of the underlying normal from the variable's own moments.
    const double cov = sd / mean;
    const double sigma = std::sqrt(std::log1p(cov * cov));
    const double mu = std::log(mean) - 0.5 * sigma * sigma;
    if (!(sigma > 0.0) || !std::isfinite(sigma) || !std::isfinite(mu))
        reject("lognormal: sd/mean = " + number(cov) + " is out of the range that can be sampled");
    return bm::lognormal_distribution<double>(mu, sigma);
}

Model make_uniform(const Parameters& p)
{
    require_order(p.at("min"), p.at("max"));
    return bm::uniform_distribution<double>(p.at("min"), p.at("max"));
}

Model make_truncated_normal(const Parameters& p)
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
        reject("truncated_normal: [min, max] lies so far in the tail of the normal (mean " + number(mean) + ", sd " +
               number(sd) + ") that it holds no probability that can be sampled");
    return TruncatedNormal{parent, min, max, upper_tail, p_min, p_max};
}

Model make_gumbel(const Parameters& p)
{
    // Largest values: scale from the sd, location from the mean.
    require_positive_sd(p.at("sd"));
    const double scale = p.at("sd") * std::sqrt(6.0) / bm::constants::pi<double>();
    const double location = p.at("mean") - bm::constants::euler<double>() * scale;
    return bm::extreme_value_distribution<double>(location, scale);
}

// The Weibull of a positive variable with this mean and sd.
bm::weibull_distribution<double> weibull_of(double mean, double sd)
{
    const double shape = weibull_shape(sd / mean);
    const double scale = mean / bm::tgamma(1.0 + 1.0 / shape);
    return bm::weibull_distribution<double>(shape, scale);
}

Model make_weibull(const Parameters& p)
{
    require_positive_sd(p.at("sd"));
    if (!(p.at("mean") > 0.0))
        reject("weibull mean must be > 0 (got " + number(p.at("mean")) + ")");
    return weibull_of(p.at("mean"), p.at("sd"));
}

Model make_weibull_max(const Parameters& p)
{
    const double mean = p.at("mean"), sd = p.at("sd"), max = p.at("max");
    require_positive_sd(sd);
    if (!(mean < max))
        reject("weibull_max mean must be below max (got " + number(mean) + " and " + number(max) + ")");
    return WeibullMax{weibull_of(max - mean, sd), max};
}

Model make_gumbel_min(const Parameters& p)
{
    require_positive_sd(p.at("sd"));
    const double scale = p.at("sd") * std::sqrt(6.0) / bm::constants::pi<double>();
    const double location = -p.at("mean") - bm::constants::euler<double>() * scale;
    return GumbelMin{bm::extreme_value_distribution<double>(location, scale)};
}

Model make_beta(const Parameters& p)
{
    const double mean = p.at("mean"), sd = p.at("sd"), min = p.at("min"), max = p.at("max");
    require_positive_sd(sd);
    require_order(min, max);
    const double width = max - min;
    const double m = (mean - min) / width;
    const double v = (sd / width) * (sd / width);
    if (!(m > 0.0 && m < 1.0) || !(v < m * (1.0 - m)))
        reject("beta: mean " + number(mean) + " and sd " + number(sd) + " do not fit between min and max");
    const double common = m * (1.0 - m) / v - 1.0;
    if (!(common <= beta_shape_limit))
        reject("beta: sd " + number(sd) + " is too small for the range [" + number(min) + ", " + number(max) +
               "] to sample (a + b = " + number(common) +
               " exceeds 1e10); so narrow a beta is a normal distribution: use dist = \"normal\"");
    return ScaledBeta{bm::beta_distribution<double>(m * common, (1.0 - m) * common), min, max};
}

Model make_triangular(const Parameters& p)
{
    const double min = p.at("min"), mode = p.at("mode"), max = p.at("max");
    require_order(min, max);
    if (!(mode >= min && mode <= max))
        reject("triangular mode must lie between min and max (got " + number(mode) + ")");
    return bm::triangular_distribution<double>(min, mode, max);
}

const Distribution::Kind kind_table[] = {
    {"normal",           {"mean", "sd"},                make_normal},
    {"lognormal",        {"mean", "sd"},                make_lognormal},
    {"uniform",          {"min", "max"},                make_uniform},
    {"truncated_normal", {"mean", "sd", "min", "max"},  make_truncated_normal},
    {"gumbel",           {"mean", "sd"},                make_gumbel},
    {"weibull",          {"mean", "sd"},                make_weibull},
    {"beta",             {"mean", "sd", "min", "max"},  make_beta},
    {"triangular",       {"min", "mode", "max"},        make_triangular},
    {"weibull_max",      {"mean", "sd", "max"},         make_weibull_max},
    {"gumbel_min",       {"mean", "sd"},                make_gumbel_min},
};

double quantile_of(const Model& model, double u)
{
    return std::visit(
        [u](const auto& d) -> double {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, TruncatedNormal>) {
                const double x = d.upper_tail
                                     ? bm::quantile(bm::complement(d.parent, d.p_min - u * (d.p_min - d.p_max)))
                                     : bm::quantile(d.parent, d.p_min + u * (d.p_max - d.p_min));
                // Rounding in the probabilities must not carry a sample
                // past its own bounds.
                return x < d.min ? d.min : (x > d.max ? d.max : x);
            } else if constexpr (std::is_same_v<D, WeibullMax>) {
                return d.max - bm::quantile(bm::complement(d.reflected, u));
            } else if constexpr (std::is_same_v<D, GumbelMin>) {
                return -bm::quantile(bm::complement(d.reflected, u));
            } else if constexpr (std::is_same_v<D, ScaledBeta>) {
                return d.min + bm::quantile(d.unit, u) * (d.max - d.min);
            } else {
                return bm::quantile(d, u);
            }
        },
        model.kind);
}

double quantile_above_of(const Model& model, double q)
{
    return std::visit(
        [q](const auto& d) -> double {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, TruncatedNormal>) {
                // P(X > x) of the parent: what lies above the window, and
                // the share q of the window's own probability.
                const double x =
                    d.upper_tail ? bm::quantile(bm::complement(d.parent, d.p_max + q * (d.p_min - d.p_max)))
                                 : bm::quantile(bm::complement(d.parent, bm::cdf(bm::complement(d.parent, d.max)) +
                                                                             q * (d.p_max - d.p_min)));
                return x < d.min ? d.min : (x > d.max ? d.max : x);
            } else if constexpr (std::is_same_v<D, WeibullMax>) {
                return d.max - bm::quantile(d.reflected, q);
            } else if constexpr (std::is_same_v<D, GumbelMin>) {
                return -bm::quantile(d.reflected, q);
            } else if constexpr (std::is_same_v<D, ScaledBeta>) {
                return d.min + bm::quantile(bm::complement(d.unit, q)) * (d.max - d.min);
            } else {
                return bm::quantile(bm::complement(d, q));
            }
        },
        model.kind);
}

double cdf_of(const Model& model, double x)
{
    return std::visit(
        [x](const auto& d) -> double {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, TruncatedNormal>) {
                if (x <= d.min)
                    return 0.0;
                if (x >= d.max)
                    return 1.0;
                return d.upper_tail ? (d.p_min - bm::cdf(bm::complement(d.parent, x))) / (d.p_min - d.p_max)
                                    : (bm::cdf(d.parent, x) - d.p_min) / (d.p_max - d.p_min);
            } else if constexpr (std::is_same_v<D, WeibullMax>) {
                return x >= d.max ? 1.0 : bm::cdf(bm::complement(d.reflected, d.max - x));
            } else if constexpr (std::is_same_v<D, GumbelMin>) {
                return bm::cdf(bm::complement(d.reflected, -x));
            } else if constexpr (std::is_same_v<D, ScaledBeta>) {
                return x <= d.min ? 0.0 : x >= d.max ? 1.0 : bm::cdf(d.unit, (x - d.min) / (d.max - d.min));
            } else {
                const auto [low, high] = bm::support(d);
                return x <= low ? 0.0 : x >= high ? 1.0 : bm::cdf(d, x);
            }
        },
        model.kind);
}

double density_of(const Model& model, double x)
{
    return std::visit(
        [x](const auto& d) -> double {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, TruncatedNormal>) {
                return x < d.min || x > d.max ? 0.0 : bm::pdf(d.parent, x) / std::abs(d.p_max - d.p_min);
            } else if constexpr (std::is_same_v<D, WeibullMax>) {
                return x >= d.max ? 0.0 : bm::pdf(d.reflected, d.max - x);
            } else if constexpr (std::is_same_v<D, GumbelMin>) {
                return bm::pdf(d.reflected, -x);
            } else if constexpr (std::is_same_v<D, ScaledBeta>) {
                return x <= d.min || x >= d.max ? 0.0 : bm::pdf(d.unit, (x - d.min) / (d.max - d.min)) / (d.max - d.min);
            } else {
                const auto [low, high] = bm::support(d);
                return x < low || x > high ? 0.0 : bm::pdf(d, x);
            }
        },
        model.kind);
}

}  // namespace

std::span<const Distribution::Kind> Distribution::kinds() { return kind_table; }

std::string Distribution::kind_list()
{
    std::string text;
    for (const Kind& k : kind_table)
        text += (text.empty() ? "" : ", ") + std::string(k.name);
    return text;
}

std::vector<std::pair<std::string, double>> Distribution::quoted_parameters() const
{
    std::vector<std::pair<std::string, double>> quoted;
    for (const Kind& k : kind_table)
        if (kind_ == k.name)
            for (const char* name : k.parameters)
                quoted.emplace_back(name, parameters_.at(name));
    return quoted;
}

Distribution Distribution::make(const std::string& kind, const DistributionParameters& p)
{
    const Kind* entry = nullptr;
    for (const Kind& k : kind_table)
        if (kind == k.name)
            entry = &k;
    if (entry == nullptr)
        reject("unknown distribution \"" + kind + "\" (expected one of " + kind_list() + ")");
    std::string expected;
    for (const char* name : entry->parameters) {
        expected += (expected.empty() ? "" : ", ") + std::string(name);
        if (p.find(name) == p.end())
            reject(kind + " needs " + name);
    }
    for (const auto& [name, value] : p) {
        bool known = false;
        for (const char* n : entry->parameters)
            known = known || name == n;
        if (!known)
            reject("unknown key \"" + name + "\" for " + kind + " (expected dist and " + expected + ")");
        if (!std::isfinite(value))
            reject(name + " must be a finite number");
    }
    const Model model = entry->make(p);
    // The last word on the parameters: the quantiles that sampling will ask
    // for must be numbers.
    for (double u : {lowest_probability, 0.5, highest_probability})
        if (!std::isfinite(quantile_of(model, u)))
            reject(kind + ": these parameters give samples that are not finite numbers (at probability " + number(u) +
                   "); they are out of the range that can be sampled");
    return Distribution(kind, p, std::make_shared<const Model>(model));
}

double Distribution::quantile(double u) const { return quantile_of(*model_, u); }

double Distribution::quantile_above(double q) const { return quantile_above_of(*model_, q); }

double Distribution::cdf(double x) const { return cdf_of(*model_, x); }

double Distribution::density(double x) const { return density_of(*model_, x); }

}  // namespace dur::host
