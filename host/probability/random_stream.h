// The random stream of one input: splitmix64 over (seed, stream).
#ifndef HOST_PROBABILITY_RANDOM_STREAM_H
#define HOST_PROBABILITY_RANDOM_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dur::host {

class RandomStream {
public:
    RandomStream(std::uint64_t seed, std::uint64_t stream);
    std::uint64_t next();
    // Uniform on (0, 1), never 0 or 1.
    double open_unit();
    // What open_unit() would give `draws` draws from now, leaving the stream
    // where it is: any draw can be had again without keeping it.
    double open_unit_after(std::uint64_t draws) const;
    // Uniform integer in [0, bound).
    std::uint64_t below(std::uint64_t bound);
    // Moves on by `draws` draws at once: each of the above is one draw.
    void skip(std::uint64_t draws);
    // A random permutation of 0 .. n-1 (Fisher-Yates), in n - 1 draws.
    std::vector<std::uint32_t> permutation(std::size_t n);

private:
    std::uint64_t state_;
};

// The largest double below 1: probabilities are kept under it, where every
// quantile is finite.
inline constexpr double below_one = 0x1.fffffffffffffp-1;

}  // namespace dur::host

#endif
