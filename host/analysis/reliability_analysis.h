// FORM, SORM and importance sampling on a study: at every time of its grid,
// the limit state of the export (ti - t for an initiation time, cover -
// depth(t) for a depth), each FORM started from the previous time's design
// point.
#ifndef HOST_ANALYSIS_RELIABILITY_ANALYSIS_H
#define HOST_ANALYSIS_RELIABILITY_ANALYSIS_H

#include <vector>

#include "reliability/form.h"
#include "plugins/model_fn.h"
#include "reliability/probability_sampling.h"
#include "platform/progress.h"
#include "reliability/sorm.h"
#include "study/study_file.h"

namespace dur::host {

struct ReliabilityAtTime {
    double t;
    FormResult form;
    std::vector<double> partial_factors;  // x* / xk per random input
    bool has_sorm = false;
    SormResult sorm;
    bool has_importance = false;
    ProbabilityEstimate importance;
};

// The study's limit state at time t (a limit-state model: t = 0), as a
// function of its random inputs.
LimitState::Function limit_state_of(const Study& study, const ModelFn& f, double t);

// The marginals of the study's random inputs.
std::vector<const Distribution*> marginals_of(const Study& study);

// FORM at time t, started from `start` in the standard space of the
// study's Gaussian copula.
FormResult form_at(const Study& study, const ModelFn& f, double t, const std::vector<double>& start);

// Pf of a limit-state study by Monte Carlo in the standard space, until
// the study's target_cov or its samples are reached.
ProbabilityEstimate sample_to_precision(const Study& study, const ModelFn& f);

std::vector<ReliabilityAtTime> reliability_analysis(const Study& study, const ModelFn& f,
                                                    const std::vector<double>& times, Progress& progress);

}  // namespace dur::host

#endif
