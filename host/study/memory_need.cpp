#include "memory_need.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include "host_error.h"

namespace dur::host {
namespace {

// The program, its libraries, the plug-ins and the small tables.
constexpr std::uint64_t base_bytes = 64ull << 20;
constexpr std::uint64_t mebibyte = 1ull << 20;

// A number from a file that holds one ("max" and unreadable: none).
std::uint64_t number_in(const char* file)
{
    std::ifstream in(file);
    std::uint64_t value = 0;
    if (in >> value)
        return value;
    return std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

std::uint64_t study_bytes(const Study& study, std::size_t samples, unsigned threads)
{
    const std::uint64_t random = study.random.size();
    const std::uint64_t correlated = study.score_correlation.inputs.size();
    const std::uint64_t busy = std::max<std::uint64_t>(1, threads);
    // Per sample: a value and a 32-bit rank per random input; the result,
    // its sorted copy and its ranks, and the sort's two 16-byte keys.
    std::uint64_t per_sample = 12 * random + 16 + 4 + 32;
    // What drawing holds besides, one column per thread at once.
    per_sample += study.method->draw_bytes * std::min(busy, random);
    // Iman-Conover: the scores, one permuted copy per correlated input, and
    // per thread a target column (later the sorted copy), its two sort keys
    // and its ranks.
    if (correlated > 0)
        per_sample += 8 + 8 * correlated + 44 * std::min(busy, correlated);
    return base_bytes + per_sample * samples;
}

std::uint64_t available_bytes()
{
    std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:")
            available = kib * 1024;
    const std::uint64_t limit = number_in("/sys/fs/cgroup/memory.max");
    const std::uint64_t current = number_in("/sys/fs/cgroup/memory.current");
    if (limit != std::numeric_limits<std::uint64_t>::max() && current <= limit)
        available = std::min(available, limit - current);
    return available;
}

void check_memory(const Study& study, unsigned threads, std::uint64_t available)
{
    const std::uint64_t need = study_bytes(study, study.samples, threads);
    if (need <= available)
        return;
    const std::uint64_t per_sample = study_bytes(study, 1, threads) - study_bytes(study, 0, threads);
    const std::uint64_t fitting = available > base_bytes ? (available - base_bytes) / per_sample : 0;
    throw InputError(study.file + ":" + std::to_string(study.samples_line) + ": samples = " +
                     std::to_string(study.samples) + " needs about " + std::to_string(need / mebibyte) +
                     " MB, but " + std::to_string(available / mebibyte) + " MB are available; at most " +
                     std::to_string(fitting) + " samples would fit");
}

}  // namespace dur::host
