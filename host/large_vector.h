// Vectors of a million samples and more. A study writes each of its columns
// once, front to back; at 4 KiB a page the kernel's page faults then cost
// more than the writes. Such a vector asks for huge pages before its first
// touch.
#ifndef HOST_LARGE_VECTOR_H
#define HOST_LARGE_VECTOR_H

#include <cstddef>
#include <vector>

namespace dur::host {

// Asks the kernel to back the whole huge pages inside [data, data + bytes)
// with huge pages where it can. A hint: nothing changes where it cannot.
void prefer_huge_pages(const void* data, std::size_t bytes);

// n value-initialised elements, in memory advised before it was touched.
template <typename T>
std::vector<T> large_vector(std::size_t n)
{
    std::vector<T> v;
    v.reserve(n);
    prefer_huge_pages(v.data(), n * sizeof(T));
    v.resize(n);
    return v;
}

// Room for n elements, advised before it is touched, for a vector to be
// filled with push_back.
template <typename T>
void reserve_large(std::vector<T>& v, std::size_t n)
{
    std::vector<T> fresh;
    fresh.reserve(n);
    prefer_huge_pages(fresh.data(), n * sizeof(T));
    fresh.assign(v.begin(), v.end());
    v.swap(fresh);
}

}  // namespace dur::host

#endif
