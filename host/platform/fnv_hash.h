// FNV-1a, 64 bits: a cheap hash of bytes that tells texts apart, for
// fingerprints of inputs and for seeds made from names. Not a defence
// against anyone who means to collide.
#ifndef HOST_PLATFORM_FNV_HASH_H
#define HOST_PLATFORM_FNV_HASH_H

#include <cstdint>
#include <string_view>

namespace dur::host {

inline constexpr std::uint64_t fnv_offset = 14695981039346656037ULL;

// The hash of `bytes` continued from `hash` (the offset basis to start).
constexpr std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = fnv_offset)
{
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace dur::host

#endif
