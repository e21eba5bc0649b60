// Variance-based (Sobol) indices of a study: how much of the variance of
// its result, and of the failure indicator at one time, each input carries
// alone (first order) and with all its interactions (total). Inputs that
// the study correlates are taken as one group (Jacques, Lavergne and
// Devictor 2006): the index of a single correlated input is not defined.
#ifndef HOST_ANALYSIS_SOBOL_ANALYSIS_H
#define HOST_ANALYSIS_SOBOL_ANALYSIS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugins/model_fn.h"
#include "platform/progress.h"
#include "study/study_file.h"

namespace dur::host {

// One group's indices with their bootstrap 95 % intervals; NaN where the
// output does not vary.
struct SobolIndex {
    std::vector<std::size_t> inputs;  // indices into Study::random
    double first = 0.0, first_low = 0.0, first_high = 0.0;
    double total = 0.0, total_low = 0.0, total_high = 0.0;
};

struct SobolOutput {
    std::string of;  // "the initiation time", "failure by 85 years"
    std::vector<SobolIndex> indices;
    double mean = 0.0;
    double variance = 0.0;
    std::size_t rows = 0;  // of the design, those whose every call gave a finite output
    // Indices whose 95 % interval lies wholly outside [0, 1].
    std::size_t outside_unit = 0;
};

struct SobolResult {
    std::optional<double> at;  // years; none for a limit state
    SobolOutput result;
    SobolOutput failure;
    bool grouped = false;  // some group holds more than one input
    std::uint64_t calls = 0;
};

// The pick-freeze indices, the calls in parallel, each bootstrap resample
// from a stream of its own: the same bits for any thread count.
SobolResult sobol_analysis(const Study& study, const ModelFn& f, double at, unsigned threads, Progress& progress);

// The groups of inputs that the study's copula joins: independent of each
// other, in the order of their first input.
std::vector<std::vector<std::size_t>> independent_groups(const Study& study);

// The estimators on outputs already at hand: yA, yB and yAB[g] (A with
// group g from B), over the rows `rows` (a bootstrap resample, or all).
struct PickFreeze {
    const std::vector<double>* a;
    const std::vector<double>* b;
    const std::vector<std::vector<double>>* ab;
};
std::vector<std::pair<double, double>> sobol_indices(const PickFreeze& y, const std::vector<std::size_t>& rows,
                                                     SobolEstimator estimator);

// One output's indices by the study's estimator, over the rows where every
// output is finite, with their bootstrap intervals.
SobolOutput sobol_output(const Study& study, const PickFreeze& y, std::string of, unsigned threads);

}  // namespace dur::host

#endif
