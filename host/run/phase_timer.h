// DURHOST_TIMING=1 prints how long each phase of a run took, for tuning.
#ifndef HOST_RUN_PHASE_TIMER_H
#define HOST_RUN_PHASE_TIMER_H

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace dur::host {

class PhaseTimer {
public:
    PhaseTimer() : enabled_(std::getenv("DURHOST_TIMING") != nullptr) {}
    void operator()(const char* name)
    {
        const auto now = std::chrono::steady_clock::now();
        if (enabled_)
            std::fprintf(stderr, "%-12s %8.3f s\n", name, std::chrono::duration<double>(now - start_).count());
        start_ = now;
    }

private:
    bool enabled_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace dur::host

#endif
