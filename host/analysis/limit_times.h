// When each sample reaches the study's limit: its result for a model of
// time (an initiation time, or the time to a limit after it); for a depth,
// the first time of the grid at which the depth reaches the cover, found
// by bisection over the grid (a depth grows with time).
#ifndef HOST_ANALYSIS_LIMIT_TIMES_H
#define HOST_ANALYSIS_LIMIT_TIMES_H

#include <cstdint>
#include <vector>

#include "platform/progress.h"
#include "plugins/model_fn.h"
#include "probability/ranks.h"
#include "sampling/sample_set.h"
#include "study/study_file.h"

namespace dur::host {

// +inf where the limit is not reached (by the end of the grid, for a
// depth), NaN where the model gave none. `results` are the evaluation's,
// per sample; the calls a depth's bisection makes are added to `calls`,
// and `progress` is told of its samples as they are done.
std::vector<double> limit_times(const Study& study, const SampleSet& samples, const Ordering& results,
                                const ModelFn& f, const std::vector<double>& times, unsigned threads,
                                std::uint64_t& calls, Progress& progress);

}  // namespace dur::host

#endif
