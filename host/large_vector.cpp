#include "large_vector.h"

#include <sys/mman.h>

#include <cstdint>

namespace dur::host {
namespace {

// The x86-64 huge page. Below one of them the hint buys nothing.
constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// What the C library's allocator adds to a block that it maps on its own
// (its header and size word, rounded to its alignment).
constexpr std::size_t block_header = 32;

}  // namespace

std::size_t huge_page_capacity(std::size_t bytes)
{
    if (bytes < huge_page)
        return bytes;
    return (bytes + block_header + huge_page - 1) / huge_page * huge_page - block_header;
}

void prefer_huge_pages(const void* data, std::size_t bytes)
{
    if (data == nullptr || bytes < huge_page)
        return;
    // From the huge page that holds the first byte: the block's own mapping
    // starts there when the kernel aligned it. Only a hint: a range that
    // reaches beyond the mapping, or a kernel without transparent huge
    // pages, says so, and the memory works as before.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = begin & ~(huge_page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge_page - 1);
    if (last > first)
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace dur::host
