// What a study will hold in memory, and what the machine can give it: a
// study that would not fit is refused before it starts, with the number of
// samples that would.
#ifndef HOST_SAMPLING_MEMORY_NEED_H
#define HOST_SAMPLING_MEMORY_NEED_H

#include <cstddef>
#include <cstdint>

#include "study/study_file.h"

namespace dur::host {

// Bytes a study of `samples` samples holds at its peak, whatever the number
// of threads: its ranks (the values are made again when read), what drawing
// and the rank correlations hold for a while, the results, their sort and
// their ranks.
std::uint64_t study_bytes(const Study& study, std::size_t samples);

// Memory this process can still have: the system's available memory, or
// its control group's limit if that is lower.
std::uint64_t available_bytes();

// Whether a run of the study holds a sample set: it samples, and not one
// call at a time (Monte Carlo to a precision on a limit state keeps no
// samples: its sample count bounds the calls, not memory).
bool holds_sample_set(const Study& study);

// The one memory rule of every run (the commands, a network's elements,
// the Python module): a study that holds a sample set must fit in
// `available` bytes. Throws InputError naming the study's `samples` line,
// with the number of samples that would fit.
void check_memory(const Study& study, std::uint64_t available);

// The same for a run that holds the study's sample set whatever the study
// says (a design's search by sampling).
void check_sample_set_fits(const Study& study, std::uint64_t available);

}  // namespace dur::host

#endif
