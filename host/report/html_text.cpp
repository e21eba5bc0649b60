/*
 * Escapes in a single pass, so the ampersand of an entity just written is not escaped again;
 * apostrophes pass unchanged.
 */
#include "report/html_text.h"

namespace dur::host {

std::string html_text(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace dur::host
