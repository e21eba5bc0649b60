#include "sampling/sample_set.h"

#include <algorithm>
#include <array>

#include "platform/large_vector.h"
#include "platform/parallel.h"

namespace dur::host {
namespace {

// Values are made in runs of this many samples, a run's probabilities held
// in the cache.
constexpr std::size_t run_length = 4096;

// The quantile functions branch on where a probability lies: the centre,
// the shoulders or a tail, below or above one half. Taken in the samples'
// order those branches are a coin toss to the processor; taken band by
// band, each run's quantiles cost about half as much. Every value is
// computed as it would be alone, so not one bit changes.
constexpr std::size_t bands = 6;
constexpr std::array<double, bands - 1> band_edges = {0.125, 0.25, 0.5, 0.75, 0.875};

void quantiles_by_band(const Distribution& d, const double* probability, std::size_t count, double* value)
{
    std::array<std::uint8_t, run_length> band;
    std::array<std::uint16_t, run_length> order;
    std::array<std::size_t, bands> start{};  // first each band's count, then where it starts
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t b = 0;
        for (double edge : band_edges)
            b = static_cast<std::uint8_t>(b + (probability[k] >= edge));
        band[k] = b;
        ++start[b];
    }
    std::size_t next = 0;
    for (std::size_t& first : start) {
        const std::size_t here = first;
        first = next;
        next += here;
    }
    for (std::size_t k = 0; k < count; ++k)
        order[start[band[k]]++] = static_cast<std::uint16_t>(k);
    for (std::size_t j = 0; j < count; ++j)
        value[order[j]] = d.quantile(probability[order[j]]);
}

}  // namespace

void SampleSet::values(std::size_t j, std::size_t begin, std::size_t end, double* out) const
{
    const SampledInput& input = inputs[j];
    std::array<double, run_length> probability;
    for (std::size_t run = begin; run < end; run += run_length) {
        const std::size_t made = std::min(run_length, end - run);
        if (input.draws.empty())
            for (std::size_t k = 0; k < made; ++k)
                probability[k] = input.stream.open_unit_after(run + k);
        else
            for (std::size_t k = 0; k < made; ++k)
                probability[k] = input.stream.open_unit_after(input.draws[run + k]);
        // Monte Carlo's ranks come from its values, and may not be there yet.
        const std::uint32_t* rank = input.ranks.empty() ? nullptr : input.ranks.data() + run;
        method->probabilities(rank, probability.data(), made, arranged);
        quantiles_by_band(input.distribution, probability.data(), made, out + (run - begin));
    }
}

std::vector<double> SampleSet::column(std::size_t j, unsigned threads) const
{
    std::vector<double> column = large_vector<double>(count);
    parallel_blocks(count, threads,
                    [&](unsigned, std::size_t begin, std::size_t end) { values(j, begin, end, column.data() + begin); });
    return column;
}

}  // namespace dur::host
