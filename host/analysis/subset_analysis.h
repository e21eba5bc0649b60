// Subset simulation on a study: its limit state once, or at every time of
// its grid (ti - t, cover - depth(t)), each time afresh.
#ifndef HOST_ANALYSIS_SUBSET_ANALYSIS_H
#define HOST_ANALYSIS_SUBSET_ANALYSIS_H

#include <vector>

#include "plugins/model_fn.h"
#include "platform/progress.h"
#include "reliability/subset_simulation.h"
#include "study/study_file.h"

namespace dur::host {

struct SubsetAtTime {
    double t;
    SubsetResult result;
};

std::vector<SubsetAtTime> subset_analysis(const Study& study, const ModelFn& f, const std::vector<double>& times,
                                          unsigned threads, Progress& progress);

}  // namespace dur::host

#endif
