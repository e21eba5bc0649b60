// The ways a study draws its random inputs, as a table: each row carries its
// name in a study file and the functions that draw one input's column.
#ifndef HOST_PROBABILITY_SAMPLING_METHOD_H
#define HOST_PROBABILITY_SAMPLING_METHOD_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "probability/random_stream.h"

namespace dur::host {

struct SamplingMethod {
    const char* name;         // as a study file writes it
    const char* description;
    // Before any value: fills `ranks` with what the method fixes of the
    // column's order, drawing from `stream` (a Latin hypercube's strata,
    // which are then the values' ranks; nothing for Monte Carlo). `stream`
    // is left at the draw of the first sample's value.
    void (*arrange)(RandomStream& stream, std::size_t n, std::vector<std::uint32_t>& ranks);
    // Turns the uniform draws `p` of `count` samples, whose ranks among the
    // `n` arranged ones start at `rank`, into the probabilities whose
    // quantiles are their values, in place.
    void (*probabilities)(const std::uint32_t* rank, double* p, std::size_t count, std::size_t n);
    // Whether the ranks are found afterwards by sorting the values.
    bool ranks_by_sorting;
    // Bytes per sample that drawing holds for a while besides the ranks (a
    // column of values and its sort, to find the ranks).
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
