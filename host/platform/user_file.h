// The text of a file the user names: a study, a model, a CSV of readings.
#ifndef HOST_PLATFORM_USER_FILE_H
#define HOST_PLATFORM_USER_FILE_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace dur::host {

// The largest study or evidence file read: far above any real one.
inline constexpr std::size_t max_input_file_bytes = std::size_t{64} << 20;

// The byte-order mark that some editors put before UTF-8 text.
inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// `text` without a leading byte-order mark.
std::string_view without_bom(std::string_view text);

// The whole of a file that the user names; `what` says what it should be.
// A folder, a missing or unreadable file, or one larger than any real input
// is an InputError naming it.
std::string read_user_file(const std::filesystem::path& file, const std::string& what);

// While one lives, read_user_file on its thread reads only files inside
// `root`, links followed: a server that checks a study a browser sent reads
// its evidence from the workspace and nothing else of the machine. Any
// other file is an InputError naming it.
class ConfineUserFiles {
public:
    explicit ConfineUserFiles(const std::filesystem::path& root);
    ~ConfineUserFiles();
    ConfineUserFiles(const ConfineUserFiles&) = delete;
    ConfineUserFiles& operator=(const ConfineUserFiles&) = delete;

private:
    std::filesystem::path previous_;
};

// For the rest of the process, on every thread, read_user_file reads only
// files inside `root`: a run the workbench starts reads nothing of the
// machine beyond its workspace, as the workbench's own check does.
void confine_user_files_everywhere(const std::filesystem::path& root);

// For the rest of the process, read_user_file(`file`) reads `source` in
// its place: a queued run runs the study as it was sent (a copy of the
// workbench's own), whatever was saved under its name since.
void read_user_file_from(const std::filesystem::path& file, const std::filesystem::path& source);

// What read_user_file(`file`) reads: `file`, or the source given for it.
// Whatever names the bytes read (a hash of the study) reads this.
std::filesystem::path user_file_source(const std::filesystem::path& file);

// Whether `path`, links followed, lies inside the folder `root` (itself
// already canonical), or is it.
bool inside_folder(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace dur::host

#endif
