// Text for a file that promises UTF-8 (report.html, the workbook's XML): a
// path is bytes, and a name given in another encoding would leave the file
// unreadable.
#ifndef HOST_PLATFORM_UTF8_TEXT_H
#define HOST_PLATFORM_UTF8_TEXT_H

#include <string>
#include <string_view>

namespace dur::host {

// `text` with every byte that does not belong to a well-formed UTF-8
// sequence (a stray continuation byte, a truncated or overlong sequence, a
// surrogate, a code point above U+10FFFF) replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// Whether `text` is well-formed UTF-8 as it stands.
bool is_utf8(std::string_view text);

}  // namespace dur::host

#endif
