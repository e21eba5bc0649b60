/*
 * Passes the work's phases to an observer from two sides: the working thread tells of starts and
 * finishes, and a ticker thread repeats the position in between. Both call the observer with
 * mutex_ held, so its calls do not overlap. With no observer there is no ticker, and phase() does
 * no more than check for a cancel.
 */
#include "platform/progress.h"

#include <chrono>

namespace dur::host {
namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr std::chrono::milliseconds tell_every{250};

}  // namespace

Progress::Progress(ProgressObserver* observer, const Progress* cancelled_with)
    : observer_(observer), whole_(cancelled_with)
{
    if (observer_ != nullptr)
        ticker_ = std::thread([this] { run(); });
}

Progress::~Progress()
{
    if (observer_ == nullptr)
        return;
    {
        // Set under the lock, so the ticker either sees it before it waits or is woken from the
        // wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    ticker_.join();
}

void Progress::phase(const std::string& name, std::uint64_t total)
{
    checkpoint();
    if (observer_ == nullptr)
        return;
    std::lock_guard lock(mutex_);
    name_ = name;
    total_ = total;
    done_.store(0, std::memory_order_relaxed);
    in_phase_ = true;
    observer_->started(name_, total_);
    observer_->moved(name_, 0, total_);
}

void Progress::finish()
{
    if (observer_ == nullptr)
        return;
    std::lock_guard lock(mutex_);
    if (!in_phase_)
        return;
    in_phase_ = false;
    observer_->finished(name_, total_);
}

void Progress::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The wait releases the mutex, which lets phase() and finish() in between ticks.
        wake_.wait_for(lock, tell_every);
        if (in_phase_ && !stopping_)
            observer_->moved(name_, done_.load(std::memory_order_relaxed), total_);
    }
}

}  // namespace dur::host
