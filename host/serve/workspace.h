// The folder the workbench works in: every file it reads or writes for a
// browser is named relative to it and lies inside it, links followed.
#ifndef HOST_SERVE_WORKSPACE_H
#define HOST_SERVE_WORKSPACE_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dur::host {

class Workspace {
public:
    // Throws InputError when `root` is not a folder.
    explicit Workspace(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return root_; }

    // The file a browser names, "studies/deck.toml": relative, without
    // "..", inside the workspace once links are followed. Anything else is
    // an InputError that says so.
    std::filesystem::path resolve(std::string_view name) const;

    // The files of the workspace with one of `extensions` (".toml"), and
    // the results folders (those durhost marked as its own), relative,
    // sorted; hidden folders and durhost's staging folders are passed over,
    // and so are names that are not UTF-8, which a browser could not name
    // back (it would get them with U+FFFD in place of their bytes).
    std::vector<std::string> files(const std::vector<std::string>& extensions) const;
    std::vector<std::string> results_folders() const;

    // The text of a file inside the workspace, at most `limit` bytes
    // (InputError beyond them).
    std::string read(std::string_view name, std::size_t limit) const;

    // Writes `text` to the file, whole or not at all. An existing file is
    // replaced only when `replace` says so, and nothing is written into a
    // results folder (InputError otherwise).
    void write(std::string_view name, std::string_view text, bool replace) const;

    // `path`, inside the workspace, as the browser names it.
    std::string relative(const std::filesystem::path& path) const;

private:
    std::filesystem::path root_;
};

}  // namespace dur::host

#endif
