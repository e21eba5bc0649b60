#include "sampling_method.h"

#include <algorithm>
#include <numeric>

#include "large_vector.h"
#include "ranks.h"

namespace dur::host {
namespace {

constexpr std::size_t progress_every = 4096;

// One value from each of n equal-probability strata, in random order. The
// quantile is monotone, so the stratum is the value's rank: no sort.
void draw_latin_hypercube(const Distribution& d, RandomStream& stream, std::size_t n, std::vector<double>& column,
                          std::vector<std::uint32_t>& stratum, const DrawProgress& progress)
{
    column = large_vector<double>(n);
    stratum = large_vector<std::uint32_t>(n);
    std::iota(stratum.begin(), stratum.end(), 0u);
    for (std::size_t i = n - 1; i > 0; --i)
        std::swap(stratum[i], stratum[stream.below(i + 1)]);
    const double strata = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The top stratum's probability can round up to 1; keep it below.
        const double u = (stratum[i] + stream.open_unit()) / strata;
        column[i] = d.quantile(u < below_one ? u : below_one);
        if ((i + 1) % progress_every == 0)
            progress(progress_every);
    }
    progress(n % progress_every);
}

void draw_monte_carlo(const Distribution& d, RandomStream& stream, std::size_t n, std::vector<double>& column,
                      std::vector<std::uint32_t>& ranks, const DrawProgress& progress)
{
    column = large_vector<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        column[i] = d.quantile(stream.open_unit());
        if ((i + 1) % progress_every == 0)
            progress(progress_every);
    }
    progress(n % progress_every);
    ranks = ranks_of(column);
}

const SamplingMethod method_table[] = {
    {"lhs", "Latin hypercube",   draw_latin_hypercube, 0,  false},
    {"mc",  "plain Monte Carlo", draw_monte_carlo,     20, true},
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
