// Draws a study's random inputs by its sampling method, each input from its
// own random stream, with the rank correlations imposed by the method of
// Iman and Conover. The same study and seed give the same samples, whatever
// the number of threads.
#ifndef HOST_STUDY_SAMPLER_H
#define HOST_STUDY_SAMPLER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "progress.h"
#include "random_stream.h"
#include "ranks.h"
#include "study_file.h"

namespace dur::host {

struct SampleSet {
    std::size_t count = 0;
    std::vector<std::vector<double>> columns;         // one per random input
    std::vector<std::vector<std::uint32_t>> ranks;    // 0-based rank of each value in its column
};

SampleSet draw_samples(const Study& study, unsigned threads, Progress& progress);

// The same with no progress shown.
inline SampleSet draw_samples(const Study& study, unsigned threads)
{
    Progress silent(false);
    return draw_samples(study, threads, silent);
}

}  // namespace dur::host

#endif
