#include "ranks.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "large_vector.h"

namespace dur::host {
namespace {

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;

// An unsigned key whose order is the values' order: -0.0 counts as 0.0, and
// every NaN is one value above +inf.
std::uint64_t order_key(double x)
{
    if (std::isnan(x))
        return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x);
    return (bits & sign_bit) != 0 ? ~bits : bits | sign_bit;
}

struct Keyed {
    std::uint64_t key;
    std::uint32_t index;
};

// Six passes of 11 bits cover the 64-bit key.
constexpr int digit_bits = 11;
constexpr int passes = 6;
constexpr std::size_t buckets = std::size_t{1} << digit_bits;

std::size_t digit_of(std::uint64_t key, int pass)
{
    return static_cast<std::size_t>(key >> (pass * digit_bits)) & (buckets - 1);
}

// A least-significant-digit radix sort, stable in every pass: equal keys
// keep the samples' order, so ties go by position. A pass in which every key
// has the same digit is skipped.
std::vector<Keyed> sorted_keys(const std::vector<double>& values)
{
    const std::size_t n = values.size();
    std::vector<Keyed> from = large_vector<Keyed>(n), to = large_vector<Keyed>(n);
    std::vector<std::array<std::uint32_t, buckets>> counts(passes);
    for (auto& c : counts)
        c.fill(0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = order_key(values[i]);
        from[i] = {key, static_cast<std::uint32_t>(i)};
        for (int p = 0; p < passes; ++p)
            ++counts[static_cast<std::size_t>(p)][digit_of(key, p)];
    }
    for (int p = 0; p < passes; ++p) {
        std::array<std::uint32_t, buckets>& count = counts[static_cast<std::size_t>(p)];
        if (n == 0 || count[digit_of(from[0].key, p)] == n)
            continue;
        std::uint32_t start = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t here = c;
            c = start;
            start += here;
        }
        for (const Keyed& k : from)
            to[count[digit_of(k.key, p)]++] = k;
        from.swap(to);
    }
    return from;
}

}  // namespace

std::vector<std::uint32_t> ranks_of(const std::vector<double>& values)
{
    const std::vector<Keyed> order = sorted_keys(values);
    std::vector<std::uint32_t> rank = large_vector<std::uint32_t>(values.size());
    for (std::uint32_t r = 0; r < order.size(); ++r)
        rank[order[r].index] = r;
    return rank;
}

Ordering ordering_of(const std::vector<double>& values)
{
    const std::vector<Keyed> order = sorted_keys(values);
    Ordering o;
    o.ranks = large_vector<std::uint32_t>(values.size());
    reserve_large(o.sorted, values.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) {
        o.ranks[order[r].index] = r;
        const double x = values[order[r].index];
        if (!std::isnan(x))
            o.sorted.push_back(x);
    }
    return o;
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
