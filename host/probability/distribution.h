// The distributions of a study's random inputs, each given by the
// parameters that engineers quote (mean and standard deviation of the
// variable itself where that is the custom), turned into a quantile
// function. The quantiles are Boost.Math's.
//
// Boost.Math reports its errors here by value (NaN or infinity, see
// BOOST_MATH_*_ERROR_POLICY in host/CMakeLists.txt), never by exception:
// every set of parameters is checked when the distribution is made, where
// the message can say what was wrong.
#ifndef HOST_PROBABILITY_DISTRIBUTION_H
#define HOST_PROBABILITY_DISTRIBUTION_H

#include <map>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/extreme_value.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/triangular.hpp>
#include <boost/math/distributions/uniform.hpp>
#include <boost/math/distributions/weibull.hpp>

namespace dur::host {

// Parameters as written in the study file, by name ("mean", "sd", ...).
using DistributionParameters = std::map<std::string, double>;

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

class Distribution {
public:
    using Model = std::variant<boost::math::normal_distribution<double>, boost::math::lognormal_distribution<double>,
                               boost::math::uniform_distribution<double>, TruncatedNormal,
                               boost::math::extreme_value_distribution<double>,
                               boost::math::weibull_distribution<double>, ScaledBeta,
                               boost::math::triangular_distribution<double>, WeibullMax, GumbelMin>;

    // One kind of distribution: its name in a study file, its parameters in
    // the order they are quoted, and the function that checks them and
    // builds the model (throwing std::invalid_argument with what was
    // expected).
    struct Kind {
        const char* name;
        std::vector<const char*> parameters;
        Model (*make)(const DistributionParameters&);
    };

    static std::span<const Kind> kinds();
    // "normal, lognormal, ..." for messages.
    static std::string kind_list();

    // Throws std::invalid_argument with a message that says what was
    // expected: unknown kind, missing or unknown parameter, or parameters
    // that the kind cannot have or cannot sample.
    static Distribution make(const std::string& kind, const DistributionParameters& parameters);

    // The value with cumulative probability u, 0 < u < 1.
    double quantile(double u) const;
    // The value exceeded with probability q, 0 < q < 1: quantile(1 - q),
    // but from the upper tail's own probabilities, so that it keeps its
    // precision where 1 - q would round (q below about 1e-10).
    double quantile_above(double q) const;
    // P(X <= x), and the density at x (0 outside the support).
    double cdf(double x) const;
    double density(double x) const;

    const std::string& kind() const { return kind_; }
    const DistributionParameters& parameters() const { return parameters_; }
    // The same in the order in which engineers quote them: mean, sd, min,
    // max for a truncated normal.
    std::vector<std::pair<std::string, double>> quoted_parameters() const;

private:
    Distribution(std::string kind, DistributionParameters parameters, Model model)
        : kind_(std::move(kind)), parameters_(std::move(parameters)), model_(model)
    {
    }

    std::string kind_;
    DistributionParameters parameters_;
    Model model_;
};

}  // namespace dur::host

#endif
