// Runs a study's samples through the export, in parallel, each thread with
// an input vector of its own (the carbonation plug-ins write into theirs).
#ifndef HOST_ANALYSIS_EVALUATION_H
#define HOST_ANALYSIS_EVALUATION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/model_fn.h"
#include "sampling/input_moments.h"
#include "platform/progress.h"
#include "probability/ranks.h"
#include "sampling/sample_set.h"
#include "study/study_file.h"

namespace dur::host {

struct Evaluation {
    // Per sample: the initiation time, or for a depth export the depth at
    // the last time of the grid, kept as the one sort that Pf, the
    // quantiles, the histogram and the sensitivity share: the results that
    // are not NaN in ascending order, each result's rank (NaN last), and
    // the NaNs. results.value(i) is sample i's result.
    Ordering results;
    // Per time: samples that had failed (initiation by then, or depth at
    // least the cover) and samples whose result was NaN.
    std::vector<std::uint64_t> failures;
    std::vector<std::uint64_t> nan_results;
    std::uint64_t calls = 0;
    // The random inputs' sampled means and sds, taken while the values
    // were at hand.
    InputMoments sampled_inputs;
    // With weights: the same under the weights.
    InputMoments weighted_inputs;
    // With weights (evidence): per time, the weights of the samples that
    // had failed and of those with a result.
    std::vector<double> weighted_failures;
    std::vector<double> weighted_valid;
};

// `weights`, when given, are the samples' weights under the evidence.
Evaluation evaluate(const Study& study, const SampleSet& samples, const ModelFn& f, const std::vector<double>& times,
                    unsigned threads, Progress& progress, const std::vector<double>* weights = nullptr);

// Monte Carlo to a precision on a time grid: evaluates the samples at the
// last time only, in blocks, until the coefficient of variation of Pf there
// reaches `target_cov`, and cuts the sample set to the samples used (their
// ranks taken anew). Returns the calls spent and whether the target was
// reached. Plain Monte Carlo only: the first m samples are then a sample of
// m.
struct Precision {
    std::uint64_t calls = 0;
    bool reached = false;
};
Precision cut_to_precision(const Study& study, SampleSet& samples, const ModelFn& f, double last_time,
                           unsigned threads, Progress& progress);

// A depth export's margin per sample, cover - depth(t): what the cover
// must win against. At the grid's last time from the evaluation's
// results; at another time with one call per sample (counted in `calls`).
std::vector<double> depth_margins(const Study& study, const SampleSet& samples, const ModelFn& f,
                                  const Evaluation& ev, double t, double last_time, unsigned threads,
                                  std::uint64_t& calls);

// Whether every call gave NaN, at every time: Pf is then undefined.
bool every_result_nan(const Evaluation& ev);

// Why the calls of a study give NaN: the inputs of its first sample that,
// put back to their reference values one at a time, give a number. "cth
// (line 7), D0 (reference value)"; empty when no single input explains it.
std::string inputs_making_nan(const Study& study, const SampleSet& samples, const ModelFn& f,
                              const std::vector<double>& times);

}  // namespace dur::host

#endif
