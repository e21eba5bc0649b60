// Reads a sample set sample by sample, as the vectors a call takes. The
// values of a block of samples are made at once, each input's in one run,
// so a thread reading its samples in order makes each value once.
#ifndef HOST_SAMPLING_SAMPLE_READER_H
#define HOST_SAMPLING_SAMPLE_READER_H

#include <cstddef>
#include <vector>

#include "sampling/sample_set.h"
#include "study/study_file.h"

namespace dur::host {

class SampleReader {
public:
    // Reads samples below `end` (by default all of them).
    SampleReader(const Study& study, const SampleSet& samples, std::size_t end);
    SampleReader(const Study& study, const SampleSet& samples) : SampleReader(study, samples, samples.count) {}

    // Sample i's vector: the deterministic inputs, then the sampled ones.
    void fill(std::size_t i, std::vector<double>& v);
    // Random input j's value in sample i.
    double value(std::size_t j, std::size_t i);
    // Random input j's values in samples [i, i + count), count at most
    // block_length.
    const double* run(std::size_t j, std::size_t i, std::size_t count);

    // A block of every input's values stays in the processor's second-level
    // cache: 13 inputs take 104 KiB.
    static constexpr std::size_t block_length = 1024;

private:
    void hold(std::size_t i);

    const Study& study_;
    const SampleSet& samples_;
    std::size_t end_;
    std::size_t first_ = 0;  // the block held: [first_, last_)
    std::size_t last_ = 0;
    std::vector<double> block_;  // input j's values from j * block_length on
};

}  // namespace dur::host

#endif
