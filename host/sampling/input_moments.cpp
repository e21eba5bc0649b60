/*
 * Reduces values to a count, a mean and a sum of squared deviations per block, then merges the
 * blocks into each input's mean and standard deviation. Merging runs in block order, since
 * floating-point sums depend on their order; threads only decide who fills which slot.
 */
#include "sampling/input_moments.h"

#include <algorithm>
#include <cmath>

#include "platform/parallel.h"

namespace dur::host {

BlockMoments moments_of(const double* x, std::size_t count)
{
    BlockMoments m;
    m.count = static_cast<double>(count);
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += x[i];
    m.mean = sum / m.count;
    for (std::size_t i = 0; i < count; ++i) {
        const double d = x[i] - m.mean;
        m.squares += d * d;
    }
    return m;
}

BlockMoments weighted_moments_of(const double* x, const double* w, std::size_t count)
{
    BlockMoments m;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        m.count += w[i];
        sum += w[i] * x[i];
    }
    // Written as a negation so that a NaN sum is caught as well as zero. The empty block returned
    // has count 0, which merged passes over.
    if (!(m.count > 0.0))
        return BlockMoments{};
    m.mean = sum / m.count;
    for (std::size_t i = 0; i < count; ++i) {
        const double d = x[i] - m.mean;
        m.squares += w[i] * d * d;
    }
    return m;
}

BlockMoments merged(const BlockMoments& a, const BlockMoments& b)
{
    // Returning the other side untouched keeps its bits, and two empty blocks never reach the
    // division by a zero count.
    if (a.count == 0.0)
        return b;
    if (b.count == 0.0)
        return a;
    BlockMoments m;
    m.count = a.count + b.count;
    const double delta = b.mean - a.mean;
    const double share = b.count / m.count;
    m.mean = a.mean + delta * share;
    // Values 1, 3 (mean 2, squares 2) merged with 5: delta is 3 and share 1/3, so the mean is 3
    // and the squares 2 + 0 + 9 * 2 / 3 = 8.
    m.squares = a.squares + b.squares + delta * delta * a.count * share;
    return m;
}

InputMoments input_moments(const std::vector<BlockMoments>& blocks, std::size_t inputs)
{
    InputMoments im;
    for (std::size_t j = 0; j < inputs; ++j) {
        BlockMoments total;
        for (std::size_t b = j; b < blocks.size(); b += inputs)
            total = merged(total, blocks[b]);
        im.mean.push_back(total.mean);
        im.sd.push_back(std::sqrt(total.squares / total.count));
    }
    return im;
}

InputMoments sample_moments(const SampleSet& samples, unsigned threads)
{
    const std::size_t inputs = samples.inputs.size();
    // Rounded up: 2500 samples make 3 blocks, the last of 452.
    const std::size_t blocks = (samples.count + moment_block - 1) / moment_block;
    std::vector<BlockMoments> moments(blocks * inputs);
    parallel_blocks(inputs, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        std::vector<double> x(moment_block);
        for (std::size_t j = begin; j < end; ++j)
            for (std::size_t b = 0; b < blocks; ++b) {
                const std::size_t first = b * moment_block;
                const std::size_t last = std::min(samples.count, first + moment_block);
                samples.values(j, first, last, x.data());
                moments[b * inputs + j] = moments_of(x.data(), last - first);
            }
    });
    return input_moments(moments, inputs);
}

}  // namespace dur::host
