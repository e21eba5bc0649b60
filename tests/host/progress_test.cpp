// Progress tells its observer of every phase, and keeps telling it however
// slowly the work reports; the terminal's status line is one observer; a
// cancel stops the work where it next reports.
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/progress.h"
#include "platform/status_line.h"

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
        host::StatusLine line;
        host::Progress progress(&line);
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
        host::StatusLine line;
        host::Progress progress(line.when(false));
        progress.phase("sampling", 10);
        progress.advance(10);
        progress.finish();
    }
    EXPECT_EQ(captured.finish(), "");
}

// Each call as text: "started sampling 10", "moved sampling 4/10", ...
class Recorder final : public host::ProgressObserver {
public:
    void started(const std::string& phase, std::uint64_t total) override
    {
        add("started " + phase + " " + std::to_string(total));
    }
    void moved(const std::string& phase, std::uint64_t done, std::uint64_t total) override
    {
        add("moved " + phase + " " + std::to_string(done) + "/" + std::to_string(total));
    }
    void finished(const std::string& phase, std::uint64_t total) override
    {
        add("finished " + phase + " " + std::to_string(total));
    }
    std::vector<std::string> calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void add(std::string call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

TEST(Progress, TellsItsObserverOfEachPhaseAndWhereItStands)
{
    Recorder recorder;
    {
        host::Progress progress(&recorder);
        progress.phase("sampling", 10);
        progress.advance(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        progress.finish();
        progress.phase("FORM", 0);
        progress.finish();
    }
    const std::vector<std::string> calls = recorder.calls();
    // The ticker told where the stalled phase stood, more than once.
    std::size_t stalled = 0;
    for (const std::string& call : calls)
        stalled += call == "moved sampling 4/10";
    EXPECT_GE(stalled, 2u);
    // Apart from the ticker's repeats, one call for each event, in order.
    std::vector<std::string> events;
    for (const std::string& call : calls)
        if (events.empty() || events.back() != call)
            events.push_back(call);
    EXPECT_EQ(events, (std::vector<std::string>{"started sampling 10", "moved sampling 0/10", "moved sampling 4/10",
                                                "finished sampling 10", "started FORM 0", "moved FORM 0/0",
                                                "finished FORM 0"}));
}

TEST(Progress, ACancelStopsTheWorkWhereItNextReports)
{
    Recorder recorder;
    host::Progress progress(&recorder);
    progress.phase("sampling", 100);
    std::thread([&progress] { progress.cancel(); }).join();
    EXPECT_THROW(progress.advance(1), host::Cancelled);
    EXPECT_THROW(progress.checkpoint(), host::Cancelled);
    EXPECT_THROW(progress.phase("FORM", 0), host::Cancelled);
}

}  // namespace
}  // namespace dur::test
