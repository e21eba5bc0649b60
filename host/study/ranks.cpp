#include "ranks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "large_vector.h"
#include "parallel.h"

namespace dur::host {
namespace {

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;

// An unsigned key whose order is the values' order: -0.0 counts as 0.0, and
// every NaN is one value above +inf.
constexpr std::uint64_t nan_key = std::numeric_limits<std::uint64_t>::max();

std::uint64_t order_key(double x)
{
    if (std::isnan(x))
        return nan_key;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x);
    return (bits & sign_bit) != 0 ? ~bits : bits | sign_bit;
}

// Six passes of 11 bits cover the 64-bit key.
constexpr int digit_bits = 11;
constexpr int passes = 6;
constexpr std::size_t buckets = std::size_t{1} << digit_bits;

std::size_t digit_of(std::uint64_t key, int pass)
{
    return static_cast<std::size_t>(key >> (pass * digit_bits)) & (buckets - 1);
}

// A least-significant-digit radix sort of the samples' indices by their
// values' keys, stable in every pass: equal keys keep the samples' order, so
// ties go by position. A pass in which every key has the same digit is
// skipped. Each thread counts and places a block of its own; within a bucket
// the blocks keep their order, so the outcome is the same for any number of
// threads. Only the indices move, 4 bytes a sample in each of two arrays,
// and each key is looked up through its index: a little slower than moving
// (key, index) pairs, at a third of the memory. The second array is left in
// `spare`.
std::vector<std::uint32_t> sorted_order(const std::vector<double>& values, unsigned threads,
                                        std::vector<std::uint32_t>& spare)
{
    using Counts = std::array<std::uint32_t, buckets>;
    const std::size_t n = values.size();
    threads = std::max(1u, threads);
    std::vector<std::uint32_t> from = large_vector<std::uint32_t>(n);
    spare = large_vector<std::uint32_t>(n);
    // The digits in which some key differs from the first.
    const std::uint64_t first = n > 0 ? order_key(values[0]) : 0;
    std::vector<std::uint64_t> differs(threads, 0);
    parallel_blocks(n, threads, [&](unsigned t, std::size_t begin, std::size_t end) {
        std::uint64_t d = 0;
        for (std::size_t i = begin; i < end; ++i) {
            from[i] = static_cast<std::uint32_t>(i);
            d |= order_key(values[i]) ^ first;
        }
        differs[t] = d;
    });
    std::uint64_t varying = 0;
    for (std::uint64_t d : differs)
        varying |= d;

    std::vector<Counts> count(threads);
    for (int p = 0; p < passes; ++p) {
        if (digit_of(varying, p) == 0)
            continue;
        for (Counts& c : count)
            c.fill(0);
        parallel_blocks(n, threads, [&](unsigned t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                ++count[t][digit_of(order_key(values[from[i]]), p)];
        });
        std::uint32_t start = 0;
        for (std::size_t d = 0; d < buckets; ++d)
            for (Counts& c : count) {
                const std::uint32_t here = c[d];
                c[d] = start;
                start += here;
            }
        parallel_blocks(n, threads, [&](unsigned t, std::size_t begin, std::size_t end) {
            Counts& c = count[t];
            for (std::size_t i = begin; i < end; ++i)
                spare[c[digit_of(order_key(values[from[i]]), p)]++] = from[i];
        });
        from.swap(spare);
    }
    return from;
}

}  // namespace

namespace {

// The ranks from one sort and, when asked, the values that are not NaN in
// that order (NaN sorts last, so they come first).
Ordering order_of(const std::vector<double>& values, unsigned threads, bool with_sorted)
{
    Ordering o;
    std::vector<std::uint32_t> order = sorted_order(values, threads, o.ranks);
    std::size_t valid = order.size();
    while (with_sorted && valid > 0 && std::isnan(values[order[valid - 1]]))
        --valid;
    parallel_blocks(order.size(), threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
            o.ranks[order[r]] = static_cast<std::uint32_t>(r);
    });
    // The order goes before the sorted copy comes: each value goes to its
    // rank.
    order = std::vector<std::uint32_t>();
    if (with_sorted) {
        o.sorted = large_vector<double>(valid);
        parallel_blocks(values.size(), threads, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                if (o.ranks[i] < valid)
                    o.sorted[o.ranks[i]] = values[i];
        });
    }
    return o;
}

}  // namespace

std::vector<std::uint32_t> ranks_of(const std::vector<double>& values, unsigned threads)
{
    return order_of(values, threads, false).ranks;
}

Ordering ordering_of(const std::vector<double>& values, unsigned threads) { return order_of(values, threads, true); }

double rank_correlation(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    const double n = static_cast<double>(a.size());
    const double mean = (n - 1.0) / 2.0;
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double x = a[i] - mean, y = b[i] - mean;
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    return sab / std::sqrt(saa * sbb);
}

}  // namespace dur::host
