// Ranks of a column and the rank correlation of two columns.
#ifndef HOST_STUDY_RANKS_H
#define HOST_STUDY_RANKS_H

#include <cstdint>
#include <vector>

namespace dur::host {

// Ranks (0-based, ties broken by position, NaN last) of `values`, the same
// for any number of threads.
std::vector<std::uint32_t> ranks_of(const std::vector<double>& values, unsigned threads = 1);

// The ranks of `values` and, from the same sort, its values that are not
// NaN in ascending order (equal values in the samples' order).
struct Ordering {
    std::vector<std::uint32_t> ranks;
    std::vector<double> sorted;
};
Ordering ordering_of(const std::vector<double>& values, unsigned threads = 1);

// Spearman rank correlation from two rank vectors over the same samples.
double rank_correlation(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

}  // namespace dur::host

#endif
