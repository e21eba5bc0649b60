/*
 * Finds, reads and writes files below one root folder, and refuses names that would lead out of
 * it. Names from outside go through resolve(), which read() and write() call first; the two
 * listing methods walk the tree and return names in the form resolve() accepts. The state is
 * root_, fixed by the constructor, and the methods are const, so what they report is the disk at
 * that moment. Refused names and limits throw InputError.
 */
#include "serve/workspace.h"

#include <algorithm>
#include <fstream>

#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/results_folder.h"
#include "platform/user_file.h"
#include "platform/utf8_text.h"

namespace dur::host {
namespace {

// Far below anything a browser needs to walk, far above any real project.
constexpr std::size_t max_listed = 2000;
// Entries directly in the root have depth 0, so a/b/c/d/x.toml, at depth 4, is still listed, while
// a folder at depth 4 is not entered.
constexpr int max_depth = 4;

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

Workspace::Workspace(const std::filesystem::path& root)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec))
        throw InputError(root.string() + ": is not a folder; expected the workspace folder");
    // Absolute and free of links. relative() and the climb in write() compare paths with root_ as
    // text and would go wrong with another spelling of the same folder.
    root_ = std::filesystem::canonical(root);
}

// Turns a name into a path below root_ or throws InputError. The file need not exist: callers test
// that themselves, and write() relies on it to create new ones.
std::filesystem::path Workspace::resolve(std::string_view name) const
{
    if (name.empty())
        throw InputError("a file name is required");
    // The cast matters where char is signed: the bytes of a UTF-8 letter beyond ASCII would be
    // negative, count as below 0x20 and be refused. The message quotes at most 64 bytes of the
    // name.
    if (name.size() > 1024 || name.find('\0') != std::string_view::npos ||
        std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        throw InputError(quoted(name.substr(0, 64)) + ": not a file name");
    const std::filesystem::path relative(name);
    // Must precede the join below, since root_ / "/etc" would give "/etc" and drop the root.
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        throw InputError(quoted(name) + ": an absolute path; expected a name inside the workspace");
    // Whole parts are compared: "a..b" is a fine name, while "a/../b" is refused although it would
    // stay inside.
    for (const std::filesystem::path& part : relative)
        if (part == "..")
            throw InputError(quoted(name) + ": leaves the workspace; expected a name inside it");
    std::filesystem::path path = root_ / relative;
    // The tests above look at the text of the name; this one covers a link inside the workspace
    // that points elsewhere.
    if (!inside_folder(path, root_))
        throw InputError(quoted(name) + ": leads out of the workspace through a link; expected a name inside it");
    return path;
}

// Works on the text of the path without asking the disk, and writes forward slashes: with the root
// /w, /w/a/b.toml gives "a/b.toml".
std::string Workspace::relative(const std::filesystem::path& path) const
{
    return std::filesystem::path(path).lexically_relative(root_).generic_string();
}

// Extensions are given with their dot and match by exact case. If the walk cannot start the list
// is empty, and if it fails midway what was found so far is returned.
std::vector<std::string> Workspace::files(const std::vector<std::string>& extensions) const
{
    std::vector<std::string> found;
    std::error_code ec;
    auto it = std::filesystem::recursive_directory_iterator(
        root_, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        const std::string leaf = p.filename().string();
        if (it->is_directory(ec)) {
            // Keeps the walk out of hidden folders, of those too deep and of results folders, so
            // the CSV files of a run are not offered as data.
            if (leaf.starts_with(".") || it.depth() >= max_depth ||
                std::filesystem::exists(p / results_marker, ec))
                it.disable_recursion_pending();
            continue;
        }
        // A name that is not UTF-8 is left out because JSON cannot carry it unchanged, and the
        // page could not ask for the file by it. A link that leads outside is left out as
        // resolve() would refuse it.
        if (std::find(extensions.begin(), extensions.end(), p.extension().string()) != extensions.end() &&
            it->is_regular_file(ec) && inside_folder(p, root_) && is_utf8(relative(p)))
            found.push_back(relative(p));
        // Stops the walk before the sort, so a cut list holds the first files met and not the
        // first by name.
        if (found.size() >= max_listed)
            break;
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> Workspace::results_folders() const
{
    std::vector<std::string> found;
    std::error_code ec;
    auto it = std::filesystem::recursive_directory_iterator(
        root_, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_directory(ec))
            continue;
        const std::filesystem::path& p = it->path();
        // Here the depth limit also drops the folder itself: one at depth 3 can be reported, one
        // at depth 4 is passed over.
        if (p.filename().string().starts_with(".") || it.depth() >= max_depth) {
            it.disable_recursion_pending();
            continue;
        }
        if (std::filesystem::exists(p / results_marker, ec) && inside_folder(p, root_)) {
            if (is_utf8(relative(p)))
                found.push_back(relative(p));
            // What lies within a results folder is not searched for further ones.
            it.disable_recursion_pending();
        }
        if (found.size() >= max_listed)
            break;
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string Workspace::read(std::string_view name, std::size_t limit) const
{
    const std::filesystem::path path = resolve(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw InputError(quoted(name) + ": no such file in the workspace");
    // If the size cannot be had, file_size returns the largest value of its type, so the file is
    // refused here too.
    if (std::filesystem::file_size(path, ec) > limit)
        throw InputError(quoted(name) + ": larger than " + std::to_string(limit >> 10) + " KiB");
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw RunError(quoted(name) + ": cannot be read");
    // The file may have grown since its size was taken; the cut keeps the result within the limit.
    return text.substr(0, limit);
}

void Workspace::write(std::string_view name, std::string_view text, bool replace) const
{
    const std::filesystem::path path = resolve(name);
    std::error_code ec;
    // Without `replace` an existing entry of this name stays untouched.
    if (std::filesystem::exists(path, ec) && !replace)
        throw InputError(quoted(name) + ": already exists; it is replaced only when asked to");
    // A results folder is durhost's: the next run of its study replaces it
    // whole, and with it anything saved there.
    for (std::filesystem::path folder = path.parent_path(); folder != root_ && folder.has_relative_path();
         folder = folder.parent_path())
        if (std::filesystem::exists(folder / results_marker, ec))
            throw InputError(quoted(name) + ": " + quoted(std::string_view(relative(folder))) +
                             " is a results folder, which the next run of its study replaces whole; "
                             "expected a name outside results folders");
    // Folders the name asks for are made as needed. The check after it looks at the parent again
    // now that it can exist, before the file is opened.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!inside_folder(path.parent_path(), root_))
        throw InputError(quoted(name) + ": leads out of the workspace; expected a name inside it");
    AtomicFile file(path);
    file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    file.commit();
}

}  // namespace dur::host
