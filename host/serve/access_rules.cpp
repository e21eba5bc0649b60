/*
 * Makes the workbench's token and judges the token, Host and Origin that a request brings; each
 * check is a plain yes or no and keeps no state.
 */
#include "serve/access_rules.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/host_error.h"

namespace dur::host {

std::string new_token()
{
    std::array<std::uint8_t, 32> bytes{};
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked for, so each turn carries on after the `got` bytes
    // already there.
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0)
            throw RunError("the workbench's token: the system gave no random bytes");
        got += static_cast<std::size_t>(n);
    }
    std::string text;
    text.reserve(2 * bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

bool same_token(std::string_view given, std::string_view token)
{
    // Every byte of the token is looked at whatever `given` holds; only
    // its length, which is no secret, decides early.
    unsigned char differ = given.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < token.size(); ++i) {
        // Past the end of a short `given` a 0 stands in, which keeps the read in bounds; the
        // unequal length has already set `differ`.
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        differ |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(token[i]));
    }
    // An empty token matches nothing, not even an empty `given`.
    return differ == 0 && !token.empty();
}

bool allowed_host(std::string_view host, int port)
{
    const std::string with_port = ":" + std::to_string(port);
    return host == "127.0.0.1" + with_port || host == "localhost" + with_port;
}

bool allowed_origin(std::string_view origin, int port)
{
    return origin.starts_with("http://") && allowed_host(origin.substr(7), port);
}

}  // namespace dur::host
