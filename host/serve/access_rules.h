// Who may talk to the workbench: the browser that was given its address.
// A request must carry the token, name this machine as its host (a page
// of another site that resolves its own name to 127.0.0.1 names that
// name), and, where it changes anything, come from the workbench's own
// page.
#ifndef HOST_SERVE_ACCESS_RULES_H
#define HOST_SERVE_ACCESS_RULES_H

#include <string>
#include <string_view>

namespace dur::host {

// 32 random bytes as 64 hexadecimal digits, from the kernel's generator.
std::string new_token();

// Whether `given` is `token`, in a time that does not depend on where they
// differ.
bool same_token(std::string_view given, std::string_view token);

// Whether a Host header names this server: 127.0.0.1 or localhost, with
// its port.
bool allowed_host(std::string_view host, int port);

// Whether an Origin header is the workbench's own page (as a Host header
// names it, behind http://).
bool allowed_origin(std::string_view origin, int port);

}  // namespace dur::host

#endif
