// Realisations of a member: in each, the random inputs that are not fields
// drawn once, every field drawn cell by cell, and one evaluation of the
// export per cell (per cell and time, for a depth). What is kept is, for
// each realisation and time of the grid, how many cells had failed and how
// many gave a result.
#ifndef HOST_ANALYSIS_MEMBER_SIMULATION_H
#define HOST_ANALYSIS_MEMBER_SIMULATION_H

#include <cstdint>
#include <memory>
#include <vector>

#include "plugins/model_fn.h"
#include "platform/progress.h"
#include "probability/random_field.h"
#include "study/study_file.h"

namespace dur::host {

// The sampler of a study's member fields. Throws InputError naming the
// [member] table where no method applies, with what would fit.
std::unique_ptr<FieldSampler> member_field_sampler(const Study& study);

struct MemberSimulation {
    std::size_t realisations = 0;
    std::size_t times = 0;  // 1 for a limit state
    // [r * times + k]: the cells of realisation r failed by time k, and
    // those with a result there (not NaN).
    std::vector<std::uint32_t> failed;
    std::vector<std::uint32_t> valid;
    std::uint64_t calls = 0;
    // The first realisation, cell by cell: the initiation time, the limit
    // state, or for a depth the first time of the grid at which the cell
    // had failed (NaN where it never did, or gave no result).
    std::vector<double> map;
};

MemberSimulation simulate_member(const Study& study, const FieldSampler& fields, const ModelFn& f,
                                 const std::vector<double>& times, unsigned threads, Progress& progress);

}  // namespace dur::host

#endif
