/*
 * Serves sample values from one block held for all inputs, remaking it when a request falls
 * outside, so reads in rising order are cheap.
 */
#include "sampling/sample_reader.h"

#include <algorithm>

namespace dur::host {

SampleReader::SampleReader(const Study& study, const SampleSet& samples, std::size_t end)
    : study_(study), samples_(samples), end_(std::min(end, samples.count)),
      block_(samples.inputs.size() * block_length)
{
}

void SampleReader::hold(std::size_t i)
{
    first_ = i;
    last_ = std::min(end_, i + block_length);
    for (std::size_t j = 0; j < samples_.inputs.size(); ++j)
        samples_.values(j, first_, last_, block_.data() + j * block_length);
}

const double* SampleReader::run(std::size_t j, std::size_t i, std::size_t count)
{
    // With [0, 1024) held, 10 values from sample 1020 reload the block as [1020, 2044). A reload
    // overwrites what earlier returned pointers show.
    if (i < first_ || i + count > last_)
        hold(i);
    return block_.data() + j * block_length + (i - first_);
}

double SampleReader::value(std::size_t j, std::size_t i) { return *run(j, i, 1); }

void SampleReader::fill(std::size_t i, std::vector<double>& v)
{
    // The copy does not grow v, which must already have room; positions count from 1.
    std::copy(study_.fixed.begin(), study_.fixed.end(), v.begin());
    for (std::size_t j = 0; j < study_.random.size(); ++j)
        v[static_cast<std::size_t>(study_.random[j].row.position - 1)] = value(j, i);
}

}  // namespace dur::host
