#include "platform/status_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace dur::host {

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
        const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
        std::fprintf(stderr, "\r%s %3.0f %%", phase.c_str(), 100.0 * fraction);
    }
    std::fflush(stderr);
}

void StatusLine::finished(const std::string& phase, std::uint64_t total)
{
    moved(phase, total, total);
    std::fputc('\n', stderr);
    open_ = false;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace dur::host
