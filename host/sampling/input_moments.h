// The sampled mean and standard deviation of each random input, taken block
// by block: each block of samples summed in two passes about its own mean,
// the blocks merged in the samples' order by the update of Chan, Golub and
// LeVeque ("Algorithms for computing the sample variance", The American
// Statistician 37 (1983) 242-247). The blocks are fixed by the samples'
// positions alone, so the evaluation can take each block's moments while it
// holds the values, on any thread, and the bits do not depend on the number
// of threads.
#ifndef HOST_SAMPLING_INPUT_MOMENTS_H
#define HOST_SAMPLING_INPUT_MOMENTS_H

#include <cstddef>
#include <vector>

#include "sampling/sample_set.h"

namespace dur::host {

// Per random input, in the study's order.
struct InputMoments {
    std::vector<double> mean;
    std::vector<double> sd;  // with divisor n
};

inline constexpr std::size_t moment_block = 1024;

// Of one block, or of blocks merged: the count, the mean and the sum of
// squared deviations from the mean.
struct BlockMoments {
    double count = 0.0;
    double mean = 0.0;
    double squares = 0.0;
};

BlockMoments moments_of(const double* x, std::size_t count);
// The same with a weight per value: the count is the weights' sum, and
// the merge below then weighs the blocks by it (a block of weight 0 adds
// nothing).
BlockMoments weighted_moments_of(const double* x, const double* w, std::size_t count);
BlockMoments merged(const BlockMoments& a, const BlockMoments& b);

// From the moments of every block, block b of input j at b * inputs + j.
InputMoments input_moments(const std::vector<BlockMoments>& blocks, std::size_t inputs);

// The same taken from the samples afresh, a column to a thread.
InputMoments sample_moments(const SampleSet& samples, unsigned threads = 1);

}  // namespace dur::host

#endif
