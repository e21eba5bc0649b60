// An element's own study: the base study with the element's values, its
// evidence, and a seed of its own, so that its results do not depend on
// which other elements run, in what order, or where.
#ifndef HOST_STUDY_ELEMENT_STUDY_H
#define HOST_STUDY_ELEMENT_STUDY_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "study/element_table.h"
#include "study/study_file.h"

namespace dur::host {

// The element's seed: the base seed and the id's bytes (FNV-1a), mixed by
// SplitMix64's finaliser.
std::uint64_t element_seed(std::uint64_t base_seed, std::string_view id);

// Throws InputError as "ELEMENTS:LINE: column C: why" for a value that the
// input refuses, and for evidence that cannot be read or does not fit.
Study element_study(const Study& base, const ElementTable& table, std::size_t index);

}  // namespace dur::host

#endif
