// Sampling the posterior of a study's random inputs given its evidence,
// where weighting the prior samples leaves too few effective ones:
// sequential Monte Carlo with adaptive tempering, the transitional MCMC of
// Ching and Chen ("Transitional Markov chain Monte Carlo method for
// Bayesian model updating, model class selection, and model averaging",
// J. Eng. Mech. 133 (2007) 816-832).
//
// The particles start as draws of the prior in the standard normal space
// of the random inputs (the study's Gaussian copula). Each stage raises the
// likelihood's exponent as far as keeps half the particles effective
// (found by bisection), resamples them by those weights, and moves each by
// a few Metropolis-Hastings steps with a Gaussian proposal whose covariance
// is the particles' own, scaled towards an acceptance of about a quarter;
// the exponent reaches 1 in the last stage. The product of the stages'
// mean weights is the evidence's marginal likelihood.
//
// Every particle draws from its own stream of (seed, stage, particle) and
// results are stored by particle, so the bits do not depend on the
// threads.
#ifndef HOST_ANALYSIS_POSTERIOR_SAMPLING_H
#define HOST_ANALYSIS_POSTERIOR_SAMPLING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/evidence_likelihood.h"
#include "plugins/model_fn.h"
#include "platform/progress.h"
#include "study/study_file.h"

namespace dur::host {

struct TemperingStage {
    double exponent;    // of the likelihood, after this stage
    double acceptance;  // of its Metropolis-Hastings moves
    double scale;       // of the proposal, in units of the particles' spread
};

struct PosteriorSample {
    bool finished = false;  // the exponent reached 1
    std::size_t particles = 0;
    std::size_t inputs = 0;
    // Particle i's value of random input j at i * inputs + j.
    std::vector<double> values;
    std::vector<TemperingStage> stages;
    // log of the evidence's marginal likelihood: -inf where the evidence
    // rules out every particle, NaN (none to compare) where the tempering
    // stopped before the posterior.
    double log_evidence = 0.0;
    std::uint64_t calls = 0;
    // Where a stage resampled onto too few distinct particles to represent
    // the posterior (the evidence leaves few prior particles alive): how
    // many; 0 otherwise. The moves cannot spread particles that all stand
    // at a few points, so such a sample is unfinished.
    std::size_t degenerate_at = 0;
};

// The fewest distinct particles a stage may resample onto, of n.
std::size_t min_distinct_particles(std::size_t n);

inline constexpr int metropolis_steps = 5;
inline constexpr int max_tempering_stages = 200;

// Throws nothing of its own: where the evidence rules out every particle
// the result is unfinished with no stage.
PosteriorSample sample_posterior(const Study& study, const EvidenceLikelihood& likelihood, std::size_t particles,
                                 unsigned threads, Progress& progress);

// Of the particles, those failed at each time and those with a result.
struct PosteriorFailures {
    std::vector<double> failures;
    std::vector<double> valid;
    std::uint64_t calls = 0;
};

PosteriorFailures posterior_failures(const Study& study, const ModelFn& f, const PosteriorSample& posterior,
                                     const std::vector<double>& times, unsigned threads);

}  // namespace dur::host

#endif
