// Links to the files of one results folder, for a browser that cannot send
// the token with them: report.html in its own tab (and the reports it links
// to, beside or below it), a workbook or a summary to download. A ticket is
// random, names one folder, reads only, and expires; a page asks for a new
// one each time it shows a folder.
#ifndef HOST_SERVE_FOLDER_TICKETS_H
#define HOST_SERVE_FOLDER_TICKETS_H

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace dur::host {

// How long a ticket lasts, and how many the server keeps at once (the
// oldest goes first).
inline constexpr std::chrono::minutes ticket_lifetime{60};
inline constexpr std::size_t max_tickets = 256;

class FolderTickets {
public:
    // A new ticket for `folder` (relative to the workspace, as the browser
    // names it).
    std::string issue(const std::string& folder);
    // Whether `ticket` is live and `file` lies inside its folder.
    bool admits(std::string_view ticket, std::string_view file) const;

private:
    struct Ticket {
        std::string value;
        std::string folder;
        std::chrono::steady_clock::time_point expires;
    };
    mutable std::mutex mutex_;
    std::deque<Ticket> tickets_;
};

}  // namespace dur::host

#endif
