// The text of a file the user names: a study, a model, a CSV of readings.
#ifndef HOST_PLATFORM_USER_FILE_H
#define HOST_PLATFORM_USER_FILE_H

#include <filesystem>
#include <string>
#include <string_view>

namespace dur::host {

// The byte-order mark that some editors put before UTF-8 text.
inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// `text` without a leading byte-order mark.
std::string_view without_bom(std::string_view text);

// The whole of a file that the user names; `what` says what it should be.
// A folder, a missing or unreadable file, or one larger than any real input
// is an InputError naming it.
std::string read_user_file(const std::filesystem::path& file, const std::string& what);

}  // namespace dur::host

#endif
