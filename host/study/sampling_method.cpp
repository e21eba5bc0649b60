#include "sampling_method.h"

#include <algorithm>
#include <numeric>

#include "large_vector.h"

namespace dur::host {
namespace {

constexpr std::size_t progress_every = 4096;

// One value from each of n equal-probability strata, in random order: the
// strata are a random permutation, drawn first.
std::uint64_t arrange_strata(RandomStream& stream, std::size_t n, std::vector<std::uint32_t>& stratum)
{
    stratum = large_vector<std::uint32_t>(n);
    std::iota(stratum.begin(), stratum.end(), 0u);
    for (std::size_t i = n - 1; i > 0 && n > 0; --i)
        std::swap(stratum[i], stratum[stream.below(i + 1)]);
    return n > 0 ? n - 1 : 0;
}

// The quantile is monotone, so the stratum is the value's rank: no sort.
void fill_latin_hypercube(const Distribution& d, RandomStream& stream, std::size_t begin, std::size_t end,
                          std::size_t n, const std::vector<std::uint32_t>& stratum, std::vector<double>& column,
                          const DrawProgress& progress)
{
    const double strata = static_cast<double>(n);
    for (std::size_t i = begin; i < end; ++i) {
        // The top stratum's probability can round up to 1; keep it below.
        const double u = (stratum[i] + stream.open_unit()) / strata;
        column[i] = d.quantile(u < below_one ? u : below_one);
        if ((i - begin + 1) % progress_every == 0)
            progress(progress_every);
    }
    progress((end - begin) % progress_every);
}

std::uint64_t arrange_nothing(RandomStream&, std::size_t, std::vector<std::uint32_t>&) { return 0; }

void fill_monte_carlo(const Distribution& d, RandomStream& stream, std::size_t begin, std::size_t end, std::size_t,
                      const std::vector<std::uint32_t>&, std::vector<double>& column, const DrawProgress& progress)
{
    for (std::size_t i = begin; i < end; ++i) {
        column[i] = d.quantile(stream.open_unit());
        if ((i - begin + 1) % progress_every == 0)
            progress(progress_every);
    }
    progress((end - begin) % progress_every);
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
