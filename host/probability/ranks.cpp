#include "probability/ranks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/large_vector.h"
#include "platform/parallel.h"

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

// The value a key stands for; -0.0 comes back as 0.0. Never asked of a NaN.
double value_of_key(std::uint64_t key)
{
    const std::uint64_t bits = (key & sign_bit) != 0 ? key & ~sign_bit : ~key;
    return std::bit_cast<double>(bits);
}

// Six passes of 11 bits cover the 64-bit key.
constexpr int digit_bits = 11;
constexpr int passes = 6;
constexpr std::size_t buckets = std::size_t{1} << digit_bits;

std::size_t digit_of(std::uint64_t key, int pass)
{
    return static_cast<std::size_t>(key >> (pass * digit_bits)) & (buckets - 1);
}

// Keys in ascending order and the position each came from.
struct KeyOrder {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> index;
    std::vector<std::uint32_t> spare;  // as long as index, free for the caller
};

// A least-significant-digit radix sort of (key, position), stable in every
// pass: equal keys keep the samples' order, so ties go by position. A pass
// in which every key has the same digit is skipped. Each thread counts and
// places a block of its own; within a bucket the blocks keep their order, so
// the outcome is the same for any number of threads. Keys and positions lie
// in arrays of their own, 12 bytes a sample in each of two halves, and move
// front to back: lookups through the positions instead would wait on memory
// for every sample once the values outgrow the cache.
KeyOrder sorted_keys(std::vector<std::uint64_t> keys, unsigned threads)
{
    using Counts = std::array<std::uint32_t, buckets>;
    const std::size_t n = keys.size();
    threads = std::max(1u, threads);
    KeyOrder o;
    o.index = large_vector<std::uint32_t>(n);
    o.spare = large_vector<std::uint32_t>(n);
    // The digits in which some key differs from the first.
    const std::uint64_t first = n > 0 ? keys[0] : 0;
    std::vector<std::uint64_t> differs(threads, 0);
    parallel_blocks(n, threads, [&](unsigned t, std::size_t begin, std::size_t end) {
        std::uint64_t d = 0;
        for (std::size_t i = begin; i < end; ++i) {
            o.index[i] = static_cast<std::uint32_t>(i);
            d |= keys[i] ^ first;
        }
        differs[t] = d;
    });
    std::uint64_t varying = 0;
    for (std::uint64_t d : differs)
        varying |= d;

    std::vector<std::uint64_t> to_keys;
    std::vector<Counts> count(threads);
    for (int p = 0; p < passes; ++p) {
        if (digit_of(varying, p) == 0)
            continue;
        if (to_keys.empty())
            to_keys = large_vector<std::uint64_t>(n);
        for (Counts& c : count)
            c.fill(0);
        parallel_blocks(n, threads, [&](unsigned t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                ++count[t][digit_of(keys[i], p)];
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
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint32_t to = c[digit_of(keys[i], p)]++;
                to_keys[to] = keys[i];
                o.spare[to] = o.index[i];
            }
        });
        keys.swap(to_keys);
        o.index.swap(o.spare);
    }
    o.keys = std::move(keys);
    return o;
}

// The keys of `values`, by every thread.
std::vector<std::uint64_t> keys_of(const std::vector<double>& values, unsigned threads)
{
    std::vector<std::uint64_t> keys = large_vector<std::uint64_t>(values.size());
    parallel_blocks(values.size(), threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            keys[i] = order_key(values[i]);
    });
    return keys;
}

// Each position's rank, into the sort's spare array.
std::vector<std::uint32_t> ranks_from(KeyOrder& o, unsigned threads)
{
    std::vector<std::uint32_t> ranks = std::move(o.spare);
    parallel_blocks(o.index.size(), threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
            ranks[o.index[r]] = static_cast<std::uint32_t>(r);
    });
    return ranks;
}

}  // namespace

std::vector<std::uint32_t> ranks_of(const std::vector<double>& values, unsigned threads)
{
    KeyOrder o = sorted_keys(keys_of(values, threads), threads);
    o.keys = std::vector<std::uint64_t>();
    return ranks_from(o, threads);
}

std::vector<std::uint32_t> ranks_of(std::vector<double>&& values, unsigned threads)
{
    std::vector<std::uint64_t> keys = keys_of(values, threads);
    values = std::vector<double>();
    KeyOrder o = sorted_keys(std::move(keys), threads);
    o.keys = std::vector<std::uint64_t>();
    return ranks_from(o, threads);
}

Ordering ordering_of(std::vector<double>&& values, unsigned threads)
{
    // The keys lose what the order does not need: the sign of a zero, and a
    // NaN's sign and payload. The zeros that were -0.0 are noted, and the
    // NaNs kept in the samples' order, each thread's in a list of its own.
    const std::size_t n = values.size();
    threads = std::max(1u, threads);
    std::vector<std::uint64_t> keys = large_vector<std::uint64_t>(n);
    std::vector<std::vector<std::uint32_t>> negative_zeros(threads);
    std::vector<std::vector<double>> nans(threads);
    parallel_blocks(n, threads, [&](unsigned t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            keys[i] = order_key(values[i]);
            if (std::isnan(values[i]))
                nans[t].push_back(values[i]);
            else if (values[i] == 0.0 && std::signbit(values[i]))
                negative_zeros[t].push_back(static_cast<std::uint32_t>(i));
        }
    });
    values = std::vector<double>();
    KeyOrder o = sorted_keys(std::move(keys), threads);
    Ordering ordering;
    for (const std::vector<double>& part : nans)
        ordering.nans.insert(ordering.nans.end(), part.begin(), part.end());
    const std::size_t valid = n - ordering.nans.size();
    // The positions go before the sorted copy comes.
    ordering.ranks = ranks_from(o, threads);
    o.index = std::vector<std::uint32_t>();
    ordering.sorted = large_vector<double>(valid);
    parallel_blocks(valid, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
            ordering.sorted[r] = value_of_key(o.keys[r]);
    });
    for (const std::vector<std::uint32_t>& part : negative_zeros)
        for (std::uint32_t i : part)
            ordering.sorted[ordering.ranks[i]] = -0.0;
    return ordering;
}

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
