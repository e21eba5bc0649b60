// FORM, SORM and importance sampling on a study: at every time of its grid,
// the limit state of the export (ti - t for an initiation time, cover -
// depth(t) for a depth), each FORM started from the previous time's design
// point.
#ifndef HOST_STUDY_RELIABILITY_ANALYSIS_H
#define HOST_STUDY_RELIABILITY_ANALYSIS_H

#include <vector>

#include "form.h"
#include "frame/plugin_api.h"
#include "probability_sampling.h"
#include "progress.h"
#include "sorm.h"
#include "study_file.h"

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

std::vector<ReliabilityAtTime> reliability_analysis(const Study& study, dur_export_fn f,
                                                    const std::vector<double>& times, Progress& progress);

}  // namespace dur::host

#endif
