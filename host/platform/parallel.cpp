#include "platform/parallel.h"

#include <cstdio>

namespace dur::host {
namespace {

// More threads than this many per core only cost: each holds a vector and a
// stack, and none runs any sooner.
constexpr unsigned threads_per_core = 4;

}  // namespace

unsigned default_thread_count()
{
    // Asked once: the C library reads the count from a file each time,
    // which would cost a call of a few rows more than its calls.
    static const unsigned cores = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : n;
    }();
    return cores;
}

unsigned most_threads() { return default_thread_count() * threads_per_core; }

unsigned usable_thread_count(unsigned requested)
{
    if (requested == 0)
        return default_thread_count();
    const unsigned most = most_threads();
    if (requested <= most)
        return requested;
    std::fprintf(stderr, "durhost: note: --threads %u is more than this machine can run (%u cores); using %u\n",
                 requested, default_thread_count(), most);
    return most;
}

}  // namespace dur::host
