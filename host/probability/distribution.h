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
    // The distribution itself, made from its parameters by its kind. Each
    // kind defines its own in probability/distribution_kinds.cpp: no file
    // that reads a Distribution parses Boost.Math.
    struct Model {
        Model() = default;
        Model(const Model&) = delete;
        Model& operator=(const Model&) = delete;
        virtual ~Model() = default;
        virtual double quantile(double u) const = 0;
        virtual double quantile_above(double q) const = 0;
        virtual double cdf(double x) const = 0;
        virtual double survival(double x) const = 0;
        virtual double density(double x) const = 0;
    };

    // One kind of distribution, whole: its name in a study file, its
    // parameters in the order they are quoted, the function that checks
    // them and builds the model (throwing std::invalid_argument with what
    // was expected), and where it can be fitted to measurements, its
    // maximum-likelihood parameters as a study file gives them.
    struct Kind {
        const char* name;
        std::span<const char* const> parameters;
        std::shared_ptr<const Model> (*make)(const DistributionParameters&);
        // Null: the kind is not fitted. Called with two or more values, not
        // all equal, each as `fits_positive_values` asks.
        DistributionParameters (*fit)(std::span<const double>);
        // What a fitted value must be: true, greater than 0; false, any
        // finite number.
        bool fits_positive_values;
    };

    // In the order messages list them and `best` tries the fittable ones.
    static std::span<const Kind> kinds();
    static const Kind* find_kind(const std::string& name);
    // "normal, lognormal, ..." for messages.
    static std::string kind_list();

    // Throws std::invalid_argument with a message that says what was
    // expected: unknown kind, missing or unknown parameter, or parameters
    // that the kind cannot have or cannot sample.
    static Distribution make(const std::string& kind, const DistributionParameters& parameters);

    // The value with cumulative probability u, 0 < u < 1.
    double quantile(double u) const { return model_->quantile(u); }
    // The value exceeded with probability q, 0 < q < 1: quantile(1 - q),
    // but from the upper tail's own probabilities, so that it keeps its
    // precision where 1 - q would round (q below about 1e-10).
    double quantile_above(double q) const { return model_->quantile_above(q); }
    // P(X <= x); P(X > x), with its own precision in the upper tail; and
    // the density at x (0 outside the support).
    double cdf(double x) const { return model_->cdf(x); }
    double survival(double x) const { return model_->survival(x); }
    double density(double x) const { return model_->density(x); }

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
