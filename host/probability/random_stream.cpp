#include "probability/random_stream.h"

#include <numeric>
#include <utility>

#include "platform/large_vector.h"

namespace dur::host {
namespace {

constexpr std::uint64_t step = 0x9e3779b97f4a7c15ULL;

std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// 53 random bits, shifted by half a unit: strictly inside (0, 1). The top
// value, 2^53 - 0.5, rounds to 2^53, so 1 is cut back below one.
double open_unit_of(std::uint64_t bits)
{
    const double u = (static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53;
    return u < below_one ? u : below_one;
}

}  // namespace

// splitmix64: small, fast, and its streams are independent enough for
// sampling; the state is a function of the seed and the stream number alone.
RandomStream::RandomStream(std::uint64_t seed, std::uint64_t stream)
    : state_(mix(seed ^ mix(stream + step)))
{
}

std::uint64_t RandomStream::next()
{
    state_ += step;
    return mix(state_);
}

std::vector<std::uint32_t> RandomStream::permutation(std::size_t n)
{
    std::vector<std::uint32_t> order = large_vector<std::uint32_t>(n);
    std::iota(order.begin(), order.end(), 0u);
    for (std::size_t i = n > 0 ? n - 1 : 0; i > 0; --i)
        std::swap(order[i], order[below(i + 1)]);
    return order;
}

// The state moves by a constant step, so k draws are k steps, modulo 2^64.
void RandomStream::skip(std::uint64_t draws) { state_ += draws * step; }

double RandomStream::open_unit() { return open_unit_of(next()); }

double RandomStream::open_unit_after(std::uint64_t draws) const { return open_unit_of(mix(state_ + (draws + 1) * step)); }

std::uint64_t RandomStream::below(std::uint64_t bound)
{
    // Multiply-high (Lemire): no division, and a bias below bound / 2^64.
    __extension__ using wide = unsigned __int128;
    return static_cast<std::uint64_t>((static_cast<wide>(next()) * bound) >> 64);
}

}  // namespace dur::host
