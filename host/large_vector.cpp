#include "large_vector.h"

#include <sys/mman.h>

#include <cstdint>

namespace dur::host {
namespace {

// The x86-64 huge page. Below a few of them the hint buys nothing.
constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
constexpr std::size_t worth_advising = 2 * huge_page;

}  // namespace

void prefer_huge_pages(const void* data, std::size_t bytes)
{
    if (data == nullptr || bytes < worth_advising)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge_page - 1);
    if (last <= first)
        return;
    // Only a hint: a kernel without transparent huge pages says EINVAL, and
    // the memory works as before.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace dur::host
