// Splits [0, count) into contiguous blocks, one per thread. Each index is
// handled by exactly one thread and results are stored by index, so the
// outcome does not depend on the number of threads.
#ifndef HOST_PLATFORM_PARALLEL_H
#define HOST_PLATFORM_PARALLEL_H

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>

#include "platform/c_numbers.h"
#include <vector>

namespace dur::host {

unsigned default_thread_count();
// The most threads a run may start: usable_thread_count() gives no more.
unsigned most_threads();

// The thread count to use for --threads `requested` (0: every core). More
// than the machine can run is cut back, with a note on standard error.
unsigned usable_thread_count(unsigned requested);

// body(thread_index, begin, end)
template <typename Body>
void parallel_blocks(std::size_t count, unsigned threads, Body body)
{
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(count, 1))));
    if (threads == 1) {
        body(0u, std::size_t{0}, count);
        return;
    }
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> errors(threads);
    const std::size_t block = (count + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const std::size_t begin = std::min(count, t * block);
        const std::size_t end = std::min(count, begin + block);
        workers.emplace_back([&, t, begin, end] {
            const CNumbers c_numbers;  // as the thread that started it, whatever the process's locale
            try {
                body(t, begin, end);
            } catch (...) {
                errors[t] = std::current_exception();
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

}  // namespace dur::host

#endif
