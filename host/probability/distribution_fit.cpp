/*
 * Scores how well kinds of distribution describe a set of measurements. Fitting one kind checks
 * the kind and the values, takes the parameters from the kind's own estimator, builds a
 * Distribution from them, and reads the log-likelihood, AIC and Kolmogorov-Smirnov distance off
 * that. Ranking runs the same path for each fittable kind and turns its std::invalid_argument into
 * a reason, so one refused kind does not stop the others.
 */
#include "probability/distribution_fit.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include <boost/math/constants/constants.hpp>

#include "platform/joined_names.h"

namespace dur::host {
namespace {

namespace bm = boost::math;

// Holds for every kind in the table that has a fit; one with another number of parameters would
// need its own count in the AIC.
constexpr double parameters_fitted = 2.0;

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
        // This series sums to P(K <= l), hence the 1 - below. At 1.18 y is about 0.412 and both
        // branches give about 0.123, so the switch leaves no step.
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

std::vector<std::string> fittable_kinds()
{
    std::vector<std::string> kinds;
    for (const Distribution::Kind& k : Distribution::kinds())
        if (k.fit != nullptr)
            kinds.emplace_back(k.name);
    return kinds;
}

std::string support_problem(const std::string& kind, double x)
{
    if (!std::isfinite(x))
        return "must be a finite number";
    const Distribution::Kind* k = Distribution::find_kind(kind);
    if (k != nullptr && k->fits_positive_values && !(x > 0.0))
        return "must be greater than 0 for a " + kind;
    return "";
}

DistributionFit fit_distribution(const std::string& kind, std::span<const double> data)
{
    const Distribution::Kind* k = Distribution::find_kind(kind);
    if (k == nullptr || k->fit == nullptr) {
        throw std::invalid_argument("a " + kind + " cannot be fitted; fit one of " + join_names(fittable_kinds()) +
                                    " (or \"best\"), or give its parameters");
    }
    if (data.size() < 2)
        throw std::invalid_argument("a fit needs at least two values");
    // Must come before the estimator runs: those of the lognormal and the Weibull take logarithms
    // of the values.
    for (double x : data)
        if (const std::string problem = support_problem(kind, x); !problem.empty())
            throw std::invalid_argument("every value " + problem);
    if (std::all_of(data.begin(), data.end(), [&](double x) { return x == data.front(); }))
        throw std::invalid_argument("every value is the same: no distribution can be fitted; give a number");
    DistributionFit fit;
    fit.kind = kind;
    fit.count = data.size();
    fit.parameters = k->fit(data);
    // Scores come from the model rebuilt from the quoted parameters, and make throws if it refuses
    // them, as for a Weibull whose sd/mean is too small.
    const Distribution d = Distribution::make(kind, fit.parameters);
    std::vector<double> sorted(data.begin(), data.end());
    std::sort(sorted.begin(), sorted.end());
    const double n = static_cast<double>(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // A density of 0 makes this minus infinity and the AIC infinite, which fits_by_aic turns
        // away.
        fit.log_likelihood += std::log(d.density(sorted[i]));
        const double f = d.cdf(sorted[i]);
        // The empirical distribution jumps from i/n to (i+1)/n at this value, so both sides count:
        // with n = 4, i = 1 and f = 0.6 the gaps are -0.1 and 0.35.
        fit.ks_statistic = std::max({fit.ks_statistic, static_cast<double>(i + 1) / n - f, f - static_cast<double>(i) / n});
    }
    fit.aic = 2.0 * parameters_fitted - 2.0 * fit.log_likelihood;
    const double root_n = std::sqrt(n);
    // For n = 100 and a statistic of 0.1 the argument is 10.131 * 0.1 = 1.0131.
    fit.ks_p_value = kolmogorov_q((root_n + 0.12 + 0.11 / root_n) * fit.ks_statistic);
    return fit;
}

std::vector<DistributionFit> fits_by_aic(std::span<const double> data, std::string* why_none)
{
    std::vector<DistributionFit> fits;
    JoinedNames reasons("; ");
    for (const std::string& kind : fittable_kinds()) {
        try {
            DistributionFit fit = fit_distribution(kind, data);
            // Also keeps NaN out of the sort below, whose comparison needs ordered values.
            if (std::isfinite(fit.aic))
                fits.push_back(std::move(fit));
            else
                reasons.add(kind + ": its likelihood of the values is 0");
        } catch (const std::invalid_argument& e) {
            // A kind whose support or sampling does not suit these data
            // takes no part.
            const std::string reason = e.what();
            // Some messages already open with the kind's name; it is not put there twice.
            reasons.add(reason.starts_with(kind) ? reason : kind + ": " + reason);
        }
    }
    if (fits.empty() && why_none != nullptr) {
        // One reason for all when the values allow no fit at all.
        const bool same = std::all_of(data.begin(), data.end(), [&](double x) { return x == data.front(); });
        *why_none = same ? "every value is the same: no distribution can be fitted; give a number" : reasons.text();
    }
    // Stable, so kinds with equal AIC stay in table order.
    std::stable_sort(fits.begin(), fits.end(),
                     [](const DistributionFit& a, const DistributionFit& b) { return a.aic < b.aic; });
    return fits;
}

}  // namespace dur::host
