// The ways a study draws its random inputs, as a table: each row carries its
// name in a study file and the functions that draw one input's column.
#ifndef HOST_STUDY_SAMPLING_METHOD_H
#define HOST_STUDY_SAMPLING_METHOD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "distribution.h"
#include "random_stream.h"

namespace dur::host {

// Called now and then with the number of values drawn since the last call.
using DrawProgress = std::function<void(std::size_t)>;

struct SamplingMethod {
    const char* name;         // as a study file writes it
    const char* description;
    // Before any value: fills `ranks` with what the method fixes of the
    // column's order from the start of `stream` (a Latin hypercube's strata;
    // nothing for Monte Carlo), and returns how many draws that took.
    std::uint64_t (*arrange)(RandomStream& stream, std::size_t n, std::vector<std::uint32_t>& ranks);
    // Fills samples [begin, end) of `column` with values of `d`; `stream`
    // stands at the draw of sample `begin`, one draw to a sample, so that
    // blocks of samples can be filled apart.
    void (*fill)(const Distribution& d, RandomStream& stream, std::size_t begin, std::size_t end, std::size_t n,
                 const std::vector<std::uint32_t>& ranks, std::vector<double>& column, const DrawProgress& progress);
    // Whether the ranks are found afterwards by sorting the values.
    bool ranks_by_sorting;
    // Bytes per sample that drawing one column holds besides the column and
    // its ranks (a sort to find the ranks).
    unsigned draw_bytes;
    // Whether the first m of n samples are a sample of m in their own right,
    // so that sampling may stop early (not so for a Latin hypercube, whose
    // strata are a design of all n).
    bool stops_early;
};

std::span<const SamplingMethod> sampling_methods();
const SamplingMethod* find_sampling_method(std::string_view name);
const SamplingMethod& default_sampling_method();
// "\"lhs\" (Latin hypercube) or \"mc\" (plain Monte Carlo)" for messages.
std::string sampling_method_list();

}  // namespace dur::host

#endif
