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

// Throws InputError naming the study's `samples` line when the study would
// not fit in `available` bytes.
void check_memory(const Study& study, std::uint64_t available);

}  // namespace dur::host

#endif
