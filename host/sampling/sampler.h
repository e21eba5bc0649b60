// Draws a study's random inputs by its sampling method, each input from its
// own random stream, with the rank correlations imposed by the method of
// Iman and Conover. The same study and seed give the same samples, whatever
// the number of threads.
#ifndef HOST_SAMPLING_SAMPLER_H
#define HOST_SAMPLING_SAMPLER_H

#include "platform/progress.h"
#include "sampling/sample_set.h"
#include "study/study_file.h"

namespace dur::host {

SampleSet draw_samples(const Study& study, unsigned threads, Progress& progress);

// The same with no progress shown.
inline SampleSet draw_samples(const Study& study, unsigned threads)
{
    Progress silent;
    return draw_samples(study, threads, silent);
}

}  // namespace dur::host

#endif
