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
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dur::host {

// Parameters as written in the study file, by name ("mean", "sd", ...).
using DistributionParameters = std::map<std::string, double>;

class Distribution {
public:
    // The distribution itself, one of Boost.Math's or of ours, defined
    // where it is used: no file that reads a Distribution parses Boost.Math.
    struct Model;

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
    Distribution(std::string kind, DistributionParameters parameters, std::shared_ptr<const Model> model)
        : kind_(std::move(kind)), parameters_(std::move(parameters)), model_(std::move(model))
    {
    }

    std::string kind_;
    DistributionParameters parameters_;
    std::shared_ptr<const Model> model_;  // shared by copies: it never changes
};

}  // namespace dur::host

#endif
