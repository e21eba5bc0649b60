#include "platform/large_vector.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace dur::host {
namespace {

// The x86-64 huge page. Below one of them the hint buys nothing.
constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// Linux 6.1's synchronous collapse into a huge page; older headers lack it,
// and older kernels answer EINVAL.
#ifdef MADV_COLLAPSE
constexpr int collapse = MADV_COLLAPSE;
#else
constexpr int collapse = 25;
#endif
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

void keep_large_blocks_mapped()
{
    // The allocator would otherwise move its threshold up to the largest
    // block freed so far and carve later blocks out of its heap, where they
    // share huge pages with their neighbours.
    (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(huge_page / 2));
}

void prefer_huge_pages(const void* data, std::size_t bytes)
{
    if (data == nullptr || bytes < huge_page)
        return;
    // The huge pages that hold the first and the last byte, whole: the
    // block's own mapping starts and ends on them when the kernel aligned it.
    // The range reaches outside the block, where no pointer of ours may
    // point, so it goes to the kernel as numbers. Only a hint: a range beyond
    // the mapping, or a kernel without transparent huge pages, says so, and
    // the memory works as before.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = begin & ~(huge_page - 1);
    const std::uintptr_t last = (begin + bytes + huge_page - 1) & ~(huge_page - 1);
    (void)syscall(SYS_madvise, first, last - first, MADV_HUGEPAGE);
    // The allocator has already written its header into the first page,
    // which took a small page there; that huge page would stay in small
    // pages, 512 faults instead of one. Collapsing it now makes it whole.
    (void)syscall(SYS_madvise, first, huge_page, collapse);
}

}  // namespace dur::host
