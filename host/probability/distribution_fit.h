// A distribution fitted to measurements (a cover-meter survey, say) by
// maximum likelihood, each kind by its own estimator (in the kinds' table):
// in closed form for the normal, the lognormal and the uniform, by a
// one-dimensional root of the likelihood equations for the Gumbel (of
// largest or smallest values) and the Weibull. The fit comes with its AIC
// and the Kolmogorov-Smirnov statistic with its p-value.
// No seed: the same data give the same bits.
#ifndef HOST_PROBABILITY_DISTRIBUTION_FIT_H
#define HOST_PROBABILITY_DISTRIBUTION_FIT_H

#include <span>
#include <string>
#include <vector>

#include "probability/distribution.h"

namespace dur::host {

struct DistributionFit {
    std::string kind;
    DistributionParameters parameters;  // as a study file gives them
    std::size_t count = 0;
    double log_likelihood = 0.0;
    double aic = 0.0;  // 2 parameters - 2 log-likelihood
    double ks_statistic = 0.0;
    // Kolmogorov's asymptotic p-value of the statistic, with Stephens'
    // correction for small samples. The parameters come from the same data,
    // which makes it larger than it would be for a distribution given in
    // advance (Lilliefors): a small p-value still speaks against the fit.
    double ks_p_value = 0.0;
};

// The kinds that can be fitted, in the order `best` tries them.
std::vector<std::string> fittable_kinds();

// Whether `kind` can fit a value: "" if so, else what its values must be
// ("must be greater than 0").
std::string support_problem(const std::string& kind, double x);

// Throws std::invalid_argument with what went wrong: a kind that cannot be
// fitted, data it cannot describe (all values equal), or a fit whose
// parameters durhost cannot sample.
DistributionFit fit_distribution(const std::string& kind, std::span<const double> data);

// Every fittable kind whose support holds the data, fitted; the one with
// the lowest AIC first. Where none can be, `why_none` (if given) says why.
std::vector<DistributionFit> fits_by_aic(std::span<const double> data, std::string* why_none = nullptr);

}  // namespace dur::host

#endif
