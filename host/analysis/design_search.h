// The search of a design: the value of one variable at which the
// reliability index meets a target. The index is monotone in the variable
// (with common random numbers, also the sampled one), so the root is
// bracketed, by the user's range or by expanding from the study's value,
// and then found by Alefeld, Potra and Shi's TOMS 748 (Boost.Math's).
#ifndef HOST_ANALYSIS_DESIGN_SEARCH_H
#define HOST_ANALYSIS_DESIGN_SEARCH_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace dur::host {

// The reliability index at one value, with the ends of its 95 % band (the
// index itself at both ends where the method has no band).
struct DesignTrial {
    double beta;
    double beta_low;
    double beta_high;
};

// None where the variable cannot take the value.
using DesignFunction = std::function<std::optional<DesignTrial>(double value)>;

struct DesignSearch {
    std::string name;  // of the variable, for messages
    double target;     // the target reliability index
    double start;      // the study's value
    std::optional<std::pair<double, double>> range;
    // Differences of beta smaller than this do not count against
    // monotonicity: 0 for sampled indices, the convergence noise of FORM.
    double monotone_tolerance = 0.0;
    bool band = false;  // also solve for the band's ends
};

struct DesignSolution {
    double value;  // the end of the final bracket that meets the target
    DesignTrial at_value;
    // Where the two ends of the band meet the target, in ascending order;
    // none when an end does not within reach.
    std::optional<std::pair<double, double>> interval;
    std::size_t trials = 0;  // distinct values evaluated
};

// Throws InputError when no value within reach meets the target, or when
// beta is not monotone over the values tried.
DesignSolution solve_design(const DesignFunction& f, const DesignSearch& search);

}  // namespace dur::host

#endif
