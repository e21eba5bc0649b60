#include "probability/distribution_fit.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include <boost/math/constants/constants.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/tools/roots.hpp>

namespace dur::host {
namespace {

namespace bm = boost::math;

constexpr const char* fittable[] = {"normal", "lognormal", "gumbel", "gumbel_min", "weibull", "uniform"};
constexpr double parameters_fitted = 2.0;
constexpr int root_bits = 50;
constexpr std::uintmax_t root_iterations = 200;

double mean_of(std::span<const double> x)
{
    return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

// The root of a decreasing or increasing f between `low` and `high`,
// widened by factors of 4 until f changes sign.
template <typename F>
double root_of(F f, double low, double high, const char* what)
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

// Gumbel of largest values by maximum likelihood (e.g. Johnson, Kotz and
// Balakrishnan, Continuous Univariate Distributions 2, 22.7): the scale b
// solves b = mean(x) - sum x e^(-x/b) / sum e^(-x/b), and then the
// location is u = -b log(mean e^(-x/b)). Exponents are taken from the
// smallest value, where they cannot overflow.
std::pair<double, double> gumbel_location_scale(std::span<const double> x)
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
    const double start = sd * std::sqrt(6.0) / bm::constants::pi<double>();
    const double b = root_of(equation, 0.5 * start, 2.0 * start, "Gumbel");
    double mean_weight = 0.0;
    weighted_mean(b, mean_weight);
    return {smallest - b * std::log(mean_weight), b};
}

// Weibull by maximum likelihood: the shape k solves
// sum x^k ln x / sum x^k - 1/k - mean(ln x) = 0, and the scale is
// (mean x^k)^(1/k) (Cohen, Technometrics 7 (1965) 579-588). Powers are
// taken of x / max(x), where they cannot overflow.
std::pair<double, double> weibull_shape_scale(std::span<const double> x)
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
    const double k = root_of(equation, 0.5, 5.0, "Weibull");
    double sum = 0.0;
    for (double v : x)
        sum += std::pow(v / largest, k);
    return {k, largest * std::pow(sum / static_cast<double>(x.size()), 1.0 / k)};
}

// The parameters of a kind, as a study file gives them, that maximise the
// likelihood of x.
DistributionParameters maximum_likelihood(const std::string& kind, std::span<const double> x)
{
    const double n = static_cast<double>(x.size());
    const double euler = bm::constants::euler<double>();
    const double pi = bm::constants::pi<double>();
    if (kind == "normal") {
        const double mean = mean_of(x);
        double squares = 0.0;
        for (double v : x)
            squares += (v - mean) * (v - mean);
        return {{"mean", mean}, {"sd", std::sqrt(squares / n)}};
    }
    if (kind == "lognormal") {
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
    if (kind == "uniform")
        return {{"min", *std::min_element(x.begin(), x.end())}, {"max", *std::max_element(x.begin(), x.end())}};
    if (kind == "gumbel") {
        const auto [u, b] = gumbel_location_scale(x);
        return {{"mean", u + euler * b}, {"sd", pi * b / std::sqrt(6.0)}};
    }
    if (kind == "gumbel_min") {
        std::vector<double> negated(x.size());
        std::transform(x.begin(), x.end(), negated.begin(), [](double v) { return -v; });
        const auto [u, b] = gumbel_location_scale(negated);
        return {{"mean", -(u + euler * b)}, {"sd", pi * b / std::sqrt(6.0)}};
    }
    if (kind == "weibull") {
        const auto [k, scale] = weibull_shape_scale(x);
        const double g1 = bm::tgamma(1.0 + 1.0 / k), g2 = bm::tgamma(1.0 + 2.0 / k);
        return {{"mean", scale * g1}, {"sd", scale * std::sqrt(g2 - g1 * g1)}};
    }
    std::string kinds;
    for (const char* k : fittable)
        kinds += (kinds.empty() ? "" : ", ") + std::string(k);
    throw std::invalid_argument("a " + kind + " cannot be fitted; fit one of " + kinds + " (or \"best\"), or give its parameters");
}

// Kolmogorov's distribution of sqrt(n) D in the limit, Q(l) = P(K > l), by
// its two series (each converges fast on its side of 1.18), with the
// argument (sqrt(n) + 0.12 + 0.11 / sqrt(n)) D of Stephens (J. R. Statist.
// Soc. B 32 (1970) 115-122), as in Numerical Recipes, 3rd ed., 14.3.3.
double kolmogorov_q(double lambda)
{
    const double pi = bm::constants::pi<double>();
    if (lambda <= 0.0)
        return 1.0;
    if (lambda < 1.18) {
        const double y = std::exp(-pi * pi / (8.0 * lambda * lambda));
        double sum = 0.0;
        for (int j = 1; j <= 7; ++j)
            sum += std::pow(y, (2 * j - 1) * (2 * j - 1));
        return std::clamp(1.0 - std::sqrt(2.0 * pi) / lambda * sum, 0.0, 1.0);
    }
    const double x = std::exp(-2.0 * lambda * lambda);
    double sum = 0.0;
    for (int j = 1; j <= 20; ++j)
        sum += ((j % 2 == 1) ? 2.0 : -2.0) * std::pow(x, j * j);
    return std::clamp(sum, 0.0, 1.0);
}

}  // namespace

std::span<const char* const> fittable_kinds() { return fittable; }

std::string support_problem(const std::string& kind, double x)
{
    if (!std::isfinite(x))
        return "must be a finite number";
    if ((kind == "lognormal" || kind == "weibull") && !(x > 0.0))
        return "must be greater than 0 for a " + kind;
    return "";
}

DistributionFit fit_distribution(const std::string& kind, std::span<const double> data)
{
    if (data.size() < 2)
        throw std::invalid_argument("a fit needs at least two values");
    for (double x : data)
        if (const std::string problem = support_problem(kind, x); !problem.empty())
            throw std::invalid_argument("every value " + problem);
    if (std::all_of(data.begin(), data.end(), [&](double x) { return x == data.front(); }))
        throw std::invalid_argument("every value is the same: no distribution can be fitted; give a number");
    DistributionFit fit;
    fit.kind = kind;
    fit.count = data.size();
    fit.parameters = maximum_likelihood(kind, data);
    const Distribution d = Distribution::make(kind, fit.parameters);
    std::vector<double> sorted(data.begin(), data.end());
    std::sort(sorted.begin(), sorted.end());
    const double n = static_cast<double>(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        fit.log_likelihood += std::log(d.density(sorted[i]));
        const double f = d.cdf(sorted[i]);
        fit.ks_statistic = std::max({fit.ks_statistic, static_cast<double>(i + 1) / n - f, f - static_cast<double>(i) / n});
    }
    fit.aic = 2.0 * parameters_fitted - 2.0 * fit.log_likelihood;
    const double root_n = std::sqrt(n);
    fit.ks_p_value = kolmogorov_q((root_n + 0.12 + 0.11 / root_n) * fit.ks_statistic);
    return fit;
}

std::vector<DistributionFit> fits_by_aic(std::span<const double> data)
{
    std::vector<DistributionFit> fits;
    for (const char* kind : fittable) {
        try {
            DistributionFit fit = fit_distribution(kind, data);
            if (std::isfinite(fit.aic))
                fits.push_back(std::move(fit));
        } catch (const std::invalid_argument&) {
            // A kind whose support or sampling does not suit these data
            // takes no part.
        }
    }
    std::stable_sort(fits.begin(), fits.end(),
                     [](const DistributionFit& a, const DistributionFit& b) { return a.aic < b.aic; });
    return fits;
}

}  // namespace dur::host
