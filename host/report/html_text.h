// Text as it stands inside HTML: the characters that would be markup, as
// entities.
#ifndef HOST_REPORT_HTML_TEXT_H
#define HOST_REPORT_HTML_TEXT_H

#include <string>

namespace dur::host {

std::string html_text(const std::string& text);

}  // namespace dur::host

#endif
