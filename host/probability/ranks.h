// Ranks of a column and the rank correlation of two columns.
#ifndef HOST_PROBABILITY_RANKS_H
#define HOST_PROBABILITY_RANKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dur::host {

// Ranks (0-based, ties broken by position, NaN last) of `values`, the same
// for any number of threads. Values handed over are let go as soon as the
// sort has what it needs of them.
std::vector<std::uint32_t> ranks_of(const std::vector<double>& values, unsigned threads = 1);
std::vector<std::uint32_t> ranks_of(std::vector<double>&& values, unsigned threads = 1);

// The ranks of `values` and, from the same sort, its values that are not
// NaN in ascending order (equal values in the samples' order), and its NaNs
// in the samples' order: every value, bit for bit, without a copy in the
// samples' order.
struct Ordering {
    std::vector<std::uint32_t> ranks;
    std::vector<double> sorted;
    std::vector<double> nans;

    // The value of sample i.
    double value(std::size_t i) const
    {
        const std::size_t r = ranks[i];
        return r < sorted.size() ? sorted[r] : nans[r - sorted.size()];
    }
};
Ordering ordering_of(std::vector<double>&& values, unsigned threads = 1);

// Spearman rank correlation from two rank vectors over the same samples.
double rank_correlation(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

}  // namespace dur::host

#endif
