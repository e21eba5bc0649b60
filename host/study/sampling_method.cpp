#include "sampling_method.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "large_vector.h"

namespace dur::host {
namespace {

// Values are drawn in runs of this many samples, a run's probabilities and
// values held in the cache; progress is told after each run.
constexpr std::size_t run_length = 4096;

// The quantile functions branch on where a probability lies: the centre,
// the shoulders or a tail, below or above one half. Drawn in the samples'
// order those branches are a coin toss to the processor. Taken band by band,
// each run's quantiles cost about half as much; every value is computed as
// before, so not one bit changes.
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

// One value from each of n equal-probability strata, in random order: the
// strata are a random permutation, drawn first.
std::uint64_t arrange_strata(RandomStream& stream, std::size_t n, std::vector<std::uint32_t>& stratum)
{
    stratum = stream.permutation(n);
    return n > 0 ? n - 1 : 0;
}

// The quantile is monotone, so the stratum is the value's rank: no sort.
void fill_latin_hypercube(const Distribution& d, RandomStream& stream, std::size_t begin, std::size_t end,
                          std::size_t n, const std::vector<std::uint32_t>& stratum, std::vector<double>& column,
                          const DrawProgress& progress)
{
    const double strata = static_cast<double>(n);
    std::array<double, run_length> probability;
    for (std::size_t run = begin; run < end; run += run_length) {
        const std::size_t count = std::min(run_length, end - run);
        for (std::size_t k = 0; k < count; ++k) {
            // The top stratum's probability can round up to 1; keep it below.
            const double u = (stratum[run + k] + stream.open_unit()) / strata;
            probability[k] = u < below_one ? u : below_one;
        }
        quantiles_by_band(d, probability.data(), count, column.data() + run);
        progress(count);
    }
}

std::uint64_t arrange_nothing(RandomStream&, std::size_t, std::vector<std::uint32_t>&) { return 0; }

void fill_monte_carlo(const Distribution& d, RandomStream& stream, std::size_t begin, std::size_t end, std::size_t,
                      const std::vector<std::uint32_t>&, std::vector<double>& column, const DrawProgress& progress)
{
    std::array<double, run_length> probability;
    for (std::size_t run = begin; run < end; run += run_length) {
        const std::size_t count = std::min(run_length, end - run);
        for (std::size_t k = 0; k < count; ++k)
            probability[k] = stream.open_unit();
        quantiles_by_band(d, probability.data(), count, column.data() + run);
        progress(count);
    }
}

const SamplingMethod method_table[] = {
    {"lhs", "Latin hypercube",   arrange_strata,  fill_latin_hypercube, false, 0,  false},
    {"mc",  "plain Monte Carlo", arrange_nothing, fill_monte_carlo,     true,  32, true},
};

}  // namespace

std::span<const SamplingMethod> sampling_methods() { return method_table; }

const SamplingMethod* find_sampling_method(std::string_view name)
{
    for (const SamplingMethod& m : method_table)
        if (name == m.name)
            return &m;
    return nullptr;
}

const SamplingMethod& default_sampling_method() { return method_table[0]; }

std::string sampling_method_list()
{
    std::string text;
    for (std::size_t k = 0; k < std::size(method_table); ++k) {
        text += k == 0 ? "" : (k + 1 == std::size(method_table) ? " or " : ", ");
        text += "\"" + std::string(method_table[k].name) + "\" (" + method_table[k].description + ")";
    }
    return text;
}

}  // namespace dur::host
