/*
 * Shows a phase's progress in one of two forms: a line on standard error redrawn after a carriage
 * return, or tab-separated lines on standard output. when() picks the observer that a Progress is
 * to tell, so report_as_lines() has to come before it. open_ records that a line is still
 * unfinished, which started() and the destructor then end.
 */
#include "platform/status_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace dur::host {
namespace {

bool as_lines = false;

// The status line for a program that reads it: each move a line of its
// own, flushed, so that a reader at the other end of a pipe sees it now.
class ProgressLines final : public ProgressObserver {
public:
    void started(const std::string& phase, std::uint64_t total) override { moved(phase, 0, total); }
    void moved(const std::string& phase, std::uint64_t done, std::uint64_t total) override
    {
        std::fprintf(stdout, "progress\t%s\t%llu\t%llu\n", phase.c_str(), static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total));
        std::fflush(stdout);
    }
    void finished(const std::string& phase, std::uint64_t total) override { moved(phase, total, total); }
};

}  // namespace

void StatusLine::report_as_lines() { as_lines = true; }

ProgressObserver* StatusLine::when(bool shown)
{
    // Static, so the pointer handed out stays valid when this StatusLine is gone.
    static ProgressLines lines;
    if (as_lines)
        return &lines;
    return shown ? this : nullptr;
}

StatusLine::~StatusLine()
{
    if (open_)
        std::fputc('\n', stderr);
}

void StatusLine::started(const std::string&, std::uint64_t)
{
    if (open_)
        std::fputc('\n', stderr);
    open_ = true;
}

void StatusLine::moved(const std::string& phase, std::uint64_t done, std::uint64_t total)
{
    if (total == 0) {
        std::fprintf(stderr, "\r%s...", phase.c_str());
    } else {
        // Work may report more steps than it announced, so the fraction stops at 1: 512 of 2048
        // shows 25 %, 3000 of 2048 shows 100 %.
        const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
        std::fprintf(stderr, "\r%s %3.0f %%", phase.c_str(), 100.0 * fraction);
    }
    std::fflush(stderr);
}

void StatusLine::finished(const std::string& phase, std::uint64_t total)
{
    // With a total of 0 this prints the name and dots again, not 100 %.
    moved(phase, total, total);
    std::fputc('\n', stderr);
    open_ = false;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace dur::host
