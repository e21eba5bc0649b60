#include "probability/sampling_method.h"
#include "platform/joined_names.h"

#include <algorithm>

namespace dur::host {
namespace {

// One value from each of n equal-probability strata, in random order: the
// strata are a random permutation, drawn first. The quantile is monotone,
// so a value's stratum is its rank: no sort.
void arrange_strata(RandomStream& stream, std::size_t n, std::vector<std::uint32_t>& stratum)
{
    stratum = stream.permutation(n);
}

void within_strata(const std::uint32_t* stratum, double* p, std::size_t count, std::size_t n)
{
    const double strata = static_cast<double>(n);
    for (std::size_t k = 0; k < count; ++k) {
        // The top stratum's probability can round up to 1; keep it below.
        const double u = (stratum[k] + p[k]) / strata;
        p[k] = u < below_one ? u : below_one;
    }
}

void arrange_nothing(RandomStream&, std::size_t, std::vector<std::uint32_t>&) {}

// A plain Monte Carlo value is the quantile of its draw.
void as_drawn(const std::uint32_t*, double*, std::size_t, std::size_t) {}

const SamplingMethod method_table[] = {
    {"lhs", "Latin hypercube",   arrange_strata,  within_strata, false, 0,  false},
    {"mc",  "plain Monte Carlo", arrange_nothing, as_drawn,      true,  20, true},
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
    JoinedNames text(", ", " or ");
    for (const SamplingMethod& method : method_table)
        text.add("\"" + std::string(method.name) + "\" (" + method.description + ")");
    return text.text();
}

}  // namespace dur::host
