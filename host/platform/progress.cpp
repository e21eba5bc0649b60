#include "platform/progress.h"

#include <chrono>
#include <algorithm>
#include <cstdio>

namespace dur::host {
namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr std::chrono::milliseconds redraw_every{250};

}  // namespace

Progress::Progress(bool shown) : shown_(shown)
{
    if (shown_)
        ticker_ = std::thread([this] { run(); });
}

Progress::~Progress()
{
    if (!shown_)
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    ticker_.join();
    if (line_open_)
        std::fputc('\n', stderr);
}

void Progress::phase(const std::string& name, std::uint64_t total)
{
    checkpoint();
    if (!shown_)
        return;
    std::lock_guard lock(mutex_);
    if (line_open_)
        std::fputc('\n', stderr);
    name_ = name;
    total_ = total;
    done_.store(0, std::memory_order_relaxed);
    line_open_ = true;
    draw();
}

void Progress::finish()
{
    if (!shown_)
        return;
    std::lock_guard lock(mutex_);
    if (!line_open_)
        return;
    if (total_ > 0)
        done_.store(total_, std::memory_order_relaxed);
    draw();
    std::fputc('\n', stderr);
    line_open_ = false;
}

void Progress::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, redraw_every);
        if (line_open_ && !stopping_)
            draw();
    }
}

// With the mutex held.
void Progress::draw()
{
    if (total_ == 0) {
        std::fprintf(stderr, "\r%s...", name_.c_str());
    } else {
        const double done = static_cast<double>(done_.load(std::memory_order_relaxed));
        const double fraction = std::min(1.0, done / static_cast<double>(total_));
        std::fprintf(stderr, "\r%s %3.0f %%", name_.c_str(), 100.0 * fraction);
    }
    std::fflush(stderr);
}

}  // namespace dur::host
