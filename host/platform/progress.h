// How far long work has got, and the way to stop it. The work reports its
// phases and steps to a Progress and stops where it reports once the
// Progress is cancelled; whoever started the work is told through a
// ProgressObserver of its choosing (the terminal's status line, a
// browser's progress bar, nothing), redrawn from a thread of its own at
// least every second however slowly the work itself reports.
#ifndef HOST_PLATFORM_PROGRESS_H
#define HOST_PLATFORM_PROGRESS_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace dur::host {

// What the work throws where it reports after a cancel().
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("cancelled") {}
};

// Samples between reports of a loop over samples: often enough for the
// status line and for a cancel, too rare to cost anything.
inline constexpr std::size_t progress_every = 1024;

// Told of the work, one call at a time (never two at once).
class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    // A phase of `total` steps began (0: its steps are not counted).
    virtual void started(const std::string& phase, std::uint64_t total) = 0;
    // Where the phase stands: after each start, and then every quarter of
    // a second until it finishes.
    virtual void moved(const std::string& phase, std::uint64_t done, std::uint64_t total) = 0;
    // The phase is over, all its steps done.
    virtual void finished(const std::string& phase, std::uint64_t total) = 0;
};

class Progress {
public:
    // Tells `observer` (none: nobody) of the work; the observer outlives
    // this Progress. With `cancelled_with`, a part of a larger work that
    // tells nobody but stops when that work is cancelled.
    explicit Progress(ProgressObserver* observer = nullptr, const Progress* cancelled_with = nullptr);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A new phase of `total` steps (0: no fraction is shown). Throws
    // Cancelled once cancel() has been called.
    void phase(const std::string& name, std::uint64_t total);
    // `steps` more done; any thread may call it. Throws Cancelled once
    // cancel() has been called, so that the work stops where it reports.
    void advance(std::uint64_t steps)
    {
        done_.fetch_add(steps, std::memory_order_relaxed);
        checkpoint();
    }
    // Where long work without steps to count may stop: throws Cancelled
    // once cancel() has been called.
    void checkpoint() const
    {
        if (cancelled())
            throw Cancelled();
    }
    // Asks the work to stop: from another thread (an interrupt, a browser's
    // stop button, a host that embeds durhost).
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const
    {
        return cancelled_.load(std::memory_order_relaxed) || (whole_ != nullptr && whole_->cancelled());
    }
    // The current phase is over.
    void finish();

    bool observed() const { return observer_ != nullptr; }

private:
    void run();

    ProgressObserver* const observer_;
    const Progress* const whole_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string name_;
    std::uint64_t total_ = 0;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<bool> cancelled_{false};
    bool stopping_ = false;
    bool in_phase_ = false;
    std::thread ticker_;
};

}  // namespace dur::host

#endif
