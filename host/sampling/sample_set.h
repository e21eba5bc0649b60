// A study's samples, kept as what makes them rather than as values: each
// random input keeps its ranks and its stream, and a value is made again
// from its draw whenever it is read. A million samples of thirteen inputs
// then hold 52 MB instead of 156, and every value has the bits it had
// when first drawn.
#ifndef HOST_SAMPLING_SAMPLE_SET_H
#define HOST_SAMPLING_SAMPLE_SET_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "probability/distribution.h"
#include "probability/random_stream.h"
#include "probability/sampling_method.h"

namespace dur::host {

// One random input's share of a sample set.
struct SampledInput {
    Distribution distribution;
    // At the draw of the first sample's value: draw k is k draws on.
    RandomStream stream;
    // 0-based rank of each sample's value in the column, ties by position;
    // for a Latin hypercube also the value's stratum.
    std::vector<std::uint32_t> ranks;
    // The draw each sample's value came from, once the rank correlations
    // have moved the values; empty while sample i holds draw i.
    std::vector<std::uint32_t> draws;
};

struct SampleSet {
    std::size_t count = 0;
    // The number of samples the method arranged (a Latin hypercube's
    // strata), which stays when Monte Carlo stops early.
    std::size_t arranged = 0;
    const SamplingMethod* method = nullptr;
    std::vector<SampledInput> inputs;

    // The values of input j for samples [begin, end), into `out`.
    void values(std::size_t j, std::size_t begin, std::size_t end, double* out) const;
    // Input j's values, all of them, made in blocks by `threads` threads.
    std::vector<double> column(std::size_t j, unsigned threads = 1) const;
};

}  // namespace dur::host

#endif
