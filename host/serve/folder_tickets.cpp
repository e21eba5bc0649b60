/*
 * Issues random values that each open one folder for a limited time, and checks a value with a
 * file's path against those still held. Both methods normalise paths alike, so that comparing
 * prefixes decides.
 */
#include "serve/folder_tickets.h"

#include <filesystem>

#include "serve/access_rules.h"

namespace dur::host {

std::string FolderTickets::issue(const std::string& folder)
{
    Ticket ticket{new_token(), std::filesystem::path(folder).lexically_normal().generic_string(),
                  std::chrono::steady_clock::now() + ticket_lifetime};
    // admits() expects the slash right after the folder, so "runs/a/" is kept as "runs/a".
    while (!ticket.folder.empty() && ticket.folder.back() == '/')
        ticket.folder.pop_back();
    const std::lock_guard lock(mutex_);
    tickets_.push_back(ticket);
    while (tickets_.size() > max_tickets)
        tickets_.pop_front();
    return ticket.value;
}

bool FolderTickets::admits(std::string_view ticket, std::string_view file) const
{
    // Resolves ".." first: "runs/a/../b/x" becomes "runs/b/x", which is outside "runs/a".
    const std::string name = std::filesystem::path(file).lexically_normal().generic_string();
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(mutex_);
    bool admitted = false;
    // Every ticket is compared, in constant time: none is told by timing.
    for (const Ticket& t : tickets_)
        if (same_token(ticket, t.value) && now < t.expires && name.size() > t.folder.size() + 1 &&
            name.compare(0, t.folder.size(), t.folder) == 0 && name[t.folder.size()] == '/')
            admitted = true;
    return admitted;
}

}  // namespace dur::host
