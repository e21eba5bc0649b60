// The one status line that the commands show on a terminal's standard
// error: the phase and how far it has got, redrawn in place.
#ifndef HOST_PLATFORM_STATUS_LINE_H
#define HOST_PLATFORM_STATUS_LINE_H

#include "platform/progress.h"

namespace dur::host {

class StatusLine final : public ProgressObserver {
public:
    StatusLine() = default;
    ~StatusLine() override;  // ends the line where it stands
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    void started(const std::string& phase, std::uint64_t total) override;
    void moved(const std::string& phase, std::uint64_t done, std::uint64_t total) override;
    void finished(const std::string& phase, std::uint64_t total) override;

    // Standard error is a terminal and the user did not ask for quiet: the
    // line to tell a Progress of, else none. Where durhost was asked for
    // progress lines, those, whatever the terminal.
    ProgressObserver* when(bool shown);

    // From now on every status line is written to standard output as lines
    // that a program reads: "progress<TAB>PHASE<TAB>DONE<TAB>TOTAL", one
    // each time the phase moves (the workbench runs durhost so).
    static void report_as_lines();

private:
    bool open_ = false;
};

// Whether standard error is a terminal, where a status line belongs.
bool stderr_is_terminal();

}  // namespace dur::host

#endif
