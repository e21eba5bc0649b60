// Bayesian updating of a study's samples with what inspections found: each
// prior sample is weighted by the likelihood of all the evidence, and the
// weighted samples are the updated distribution.
#ifndef HOST_ANALYSIS_UPDATING_H
#define HOST_ANALYSIS_UPDATING_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/plugin_api.h"
#include "platform/progress.h"
#include "sampling/input_moments.h"
#include "sampling/sampler.h"
#include "analysis/statistics.h"
#include "study/study_file.h"

namespace dur::host {

// Fewer effective samples than this and the updated results are noise:
// they are withheld, and the user told to sample more.
inline constexpr double min_effective_samples = 1000.0;
// "1000", as messages quote it.
inline std::string min_effective_samples_text() { return std::to_string(static_cast<long>(min_effective_samples)); }

struct EvidenceWeights {
    // Per sample: its likelihood relative to the likeliest sample's (so
    // at most 1); 0 where the evidence rules it out or its result is NaN.
    std::vector<double> weights;
    double effective_samples = 0.0;  // Kish: (sum w)^2 / sum w^2
    std::uint64_t calls = 0;
};

// `f` is the study's export; `depth` gives the depth of the same model
// (study.depth_export bound), needed when the evidence holds depths.
EvidenceWeights evidence_weights(const Study& study, const SampleSet& samples, dur_export_fn f, dur_export_fn depth,
                                 unsigned threads, Progress& progress);

// Each random input's mean and sd under the weights.
InputMoments weighted_moments(const SampleSet& samples, const std::vector<double>& weights);

struct UpdatedCurvePoint {
    double t;
    double pf;
    double beta;
};

struct UpdatedResults {
    double effective_samples = 0.0;
    bool collapsed = true;  // too few effective samples: nothing below is given
    std::vector<UpdatedCurvePoint> curve;
    std::optional<double> first_below_target;
    double last_inspection = 0.0;  // the largest age of the evidence
    // The first time at or after the last inspection where the updated beta
    // is below the target; none when it never is on the grid.
    std::optional<double> end_of_service;
    InputMoments inputs;
    InputMoments prior_inputs;  // the same, every sample weighing 1
};

// Why the updated results are withheld, as a sentence: the evidence rules
// out every sample (no number of samples helps: the evidence contradicts
// the model), or leaves too few effective ones (more samples help).
std::string withheld_because(const UpdatedResults& updated);

// From the weighted failure counts of an evaluation made with the weights.
UpdatedResults updated_results(const Study& study, const SampleSet& samples, const EvidenceWeights& w,
                               const std::vector<double>& times, const std::vector<double>& weighted_failures,
                               const std::vector<double>& weighted_valid);

}  // namespace dur::host

#endif
