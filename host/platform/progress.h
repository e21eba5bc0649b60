// The one status line that batch and study show on a terminal: the phase
// and how far it has got, redrawn by a thread of its own at least every
// second, however slowly the work itself reports.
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

class Progress {
public:
    // Silent unless `shown` (standard error is a terminal and the user did
    // not ask for quiet).
    explicit Progress(bool shown);
    ~Progress();  // ends the line where it stands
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
    // Asks the work to stop: from another thread (a host that embeds
    // durhost and was interrupted).
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // Ends the current line, leaving the last figure in view.
    void finish();

    bool shown() const { return shown_; }

private:
    void run();
    void draw();

    const bool shown_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string name_;
    std::uint64_t total_ = 0;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<bool> cancelled_{false};
    bool stopping_ = false;
    bool line_open_ = false;
    std::thread ticker_;
};

}  // namespace dur::host

#endif
