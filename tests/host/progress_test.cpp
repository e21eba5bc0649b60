// The status line shows itself at least every second, however slowly the
// work reports: a phase that advances nothing is still redrawn.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/progress.h"

namespace dur::test {
namespace {

// Standard error into a pipe for the life of this object.
class CapturedStderr {
public:
    CapturedStderr()
    {
        EXPECT_EQ(pipe(fds_), 0);
        saved_ = dup(STDERR_FILENO);
        dup2(fds_[1], STDERR_FILENO);
    }
    std::string finish()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(fds_[1]);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds_[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        close(fds_[0]);
        return text;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(Progress, RedrawsAStalledPhaseAtLeastEverySecond)
{
    CapturedStderr captured;
    {
        host::Progress progress(true);
        progress.phase("sampling", 200);
        progress.advance(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    const std::string text = captured.finish();
    // Two seconds without a report from the work: two redraws at the very
    // least, each showing the fraction reached.
    EXPECT_GE(count(text, "\rsampling  25 %"), 2u) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST(Progress, SilentWhenNotShown)
{
    CapturedStderr captured;
    {
        host::Progress progress(false);
        progress.phase("sampling", 10);
        progress.advance(10);
        progress.finish();
    }
    EXPECT_EQ(captured.finish(), "");
}

}  // namespace
}  // namespace dur::test
