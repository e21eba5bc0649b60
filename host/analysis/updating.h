// Bayesian updating of a study's samples with what inspections found: each
// prior sample is weighted by the likelihood of all the evidence, and the
// weighted samples are the updated distribution; where that leaves too few
// effective samples, the posterior is sampled instead.
#ifndef HOST_ANALYSIS_UPDATING_H
#define HOST_ANALYSIS_UPDATING_H

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/evaluation.h"
#include "analysis/evidence_likelihood.h"
#include "analysis/posterior_sampling.h"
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
    // log of the evidence's marginal likelihood, the samples' mean
    // likelihood; -inf where the evidence rules out every sample.
    double log_evidence = -std::numeric_limits<double>::infinity();
    std::uint64_t calls = 0;
};

EvidenceWeights evidence_weights(const Study& study, const SampleSet& samples, const EvidenceLikelihood& likelihood,
                                 unsigned threads, Progress& progress);


struct UpdatedCurvePoint {
    double t;
    double pf;
    double beta;
};

struct UpdatedResults {
    // "weighting" the prior samples, or "posterior" sampling.
    const char* method = "weighting";
    double effective_samples = 0.0;  // of the weighted prior samples
    // log of the evidence's marginal likelihood: the prior samples' mean
    // likelihood, or the product of the tempering stages' mean weights.
    double log_evidence = 0.0;
    // Posterior sampling's particles and stages; none for weighting.
    std::size_t particles = 0;
    std::vector<TemperingStage> stages;
    std::uint64_t posterior_calls = 0;
    // Posterior sampling stopped on too few distinct particles: how many.
    std::size_t distinct_particles = 0;
    bool collapsed = true;  // too few effective samples: nothing below is given
    std::vector<UpdatedCurvePoint> curve;
    std::optional<double> first_below_target;
    double last_inspection = 0.0;  // the largest age of the evidence
    // The first time at or after the last inspection where the updated beta
    // is below the target; none when it never is on the grid.
    std::optional<double> end_of_service;
    InputMoments inputs;
    // The residual service life: the years from the last inspection to the
    // end of service, 0 where the updated beta is below the target already;
    // none where it never falls below it on the grid, or the results are
    // withheld. Every report of it reads it here.
    std::optional<double> residual_service_life() const
    {
        if (collapsed || !end_of_service)
            return std::nullopt;
        return *end_of_service > last_inspection ? *end_of_service - last_inspection : 0.0;
    }
    InputMoments prior_inputs;  // the same, every sample weighing 1
};

// Why the updated results are withheld, as a sentence: the evidence rules
// out every sample (no number of samples helps: the evidence contradicts
// the model), or leaves too few effective ones (more samples help).
std::string withheld_because(const UpdatedResults& updated);

// From an evaluation made with the weights: its weighted failure counts
// and its inputs' moments with and without the weights.
UpdatedResults updated_results(const Study& study, const EvidenceWeights& w, const std::vector<double>& times,
                               const Evaluation& ev);

// Weighting keeps at least this share of the samples effective, or
// updating = "auto" samples the posterior instead.
inline constexpr double min_effective_share = 0.10;

// Whether the study's evidence is taken by posterior sampling, given what
// weighting kept.
bool samples_posterior(const Study& study, const EvidenceWeights& w);

// The particles a posterior sampling uses: posterior_samples, or samples
// kept between 1 000 and 100 000.
std::size_t posterior_particles(const Study& study);

// From the posterior particles; the weights give the prior's effective
// samples for the record, the evaluation the prior's moments.
UpdatedResults posterior_results(const Study& study, const EvidenceWeights& w, const PosteriorSample& posterior,
                                 const std::vector<double>& times, const PosteriorFailures& failures,
                                 const Evaluation& ev);

}  // namespace dur::host

#endif
