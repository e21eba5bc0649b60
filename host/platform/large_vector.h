// Vectors of a million samples and more. A study writes each of its columns
// once, front to back; at 4 KiB a page the kernel's page faults then cost
// more than the writes. Such a vector asks for huge pages before its first
// touch.
#ifndef HOST_PLATFORM_LARGE_VECTOR_H
#define HOST_PLATFORM_LARGE_VECTOR_H

#include <cstddef>
#include <vector>

namespace dur::host {

// The capacity, at least `bytes`, that lets the allocator map whole huge
// pages, which the kernel then places on a huge-page boundary.
std::size_t huge_page_capacity(std::size_t bytes);

// Lets every block of a huge page and more be a mapping of its own, which
// the kernel places on a huge-page boundary. Called once, at start.
void keep_large_blocks_mapped();

// Asks the kernel to back the huge pages that [data, data + bytes) touches
// with huge pages where it can. A hint: nothing changes where it cannot.
void prefer_huge_pages(const void* data, std::size_t bytes);

// n value-initialised elements, in memory advised before it was touched.
template <typename T>
std::vector<T> large_vector(std::size_t n)
{
    std::vector<T> v;
    v.reserve(huge_page_capacity(n * sizeof(T)) / sizeof(T));
    prefer_huge_pages(v.data(), v.capacity() * sizeof(T));
    v.resize(n);
    return v;
}

}  // namespace dur::host

#endif
