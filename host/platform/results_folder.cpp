/*
 * Writes a run into a staging folder and swaps it into place at the end. The constructor
 * classifies the target with state_of(), refuses foreign folders and ones that hold an input, then
 * creates the staging folder in the same parent. commit() classifies the target again, since it
 * may have changed during the run, and picks a plain rename or an exchange. The destructor removes
 * the staging folder if commit() did not succeed.
 */
#include "platform/results_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/host_error.h"

namespace dur::host {
namespace {

namespace fs = std::filesystem;

// Names that a results folder of durhost holds; a folder with a summary.json
// and nothing else but these (written before the marker existed) is one too.
bool written_by_durhost(const fs::path& name)
{
    // Plots and data match by extension: "a.svg" and "err_1.txt" pass, "notes.txt" does not.
    const std::string n = name.filename().string();
    const std::string ext = name.extension().string();
    return n == "summary.json" || n == "curve.csv" || n == "samples.csv" || n == results_marker ||
           ext == ".svg" || ext == ".gp" || ext == ".dat" || (n.starts_with("err_") && ext == ".txt");
}

enum class TargetState { absent, empty, ours, foreign };

TargetState state_of(const fs::path& target)
{
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (!fs::exists(status))
        return TargetState::absent;
    if (!fs::is_directory(status))
        return TargetState::foreign;
    if (fs::exists(target / results_marker, ec))
        return TargetState::ours;
    bool empty = true, known = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(target, ec)) {
        empty = false;
        known = known && written_by_durhost(entry.path());
    }
    // A folder that cannot be opened gives a loop of no rounds and would look empty, so this test
    // comes before the one on `empty`.
    if (ec)
        return TargetState::foreign;
    if (empty)
        return TargetState::empty;
    // Known names are not enough: a folder of summary.json and a.svg is ours, but a.svg alone may
    // be the user's and stays foreign.
    return known && fs::exists(target / "summary.json", ec) ? TargetState::ours : TargetState::foreign;
}

// Does not return, so commit() can call it in a switch case without a break.
[[noreturn]] void refuse_foreign(const fs::path& target)
{
    std::error_code ec;
    if (fs::exists(target, ec) && !fs::is_directory(target, ec))
        throw InputError(target.string() + ": is not a folder; name a results folder with -o");
    throw InputError(target.string() + ": holds files that durhost did not write; name an empty or new folder with -o");
}

bool inside(const fs::path& file, const fs::path& folder)
{
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(fs::absolute(file), ec);
    // Compares whole path components: for the folder /a/out, /a/out/in.csv matches to the folder's
    // end and is inside, while /a/output/in.csv parts at "output".
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), f.begin(), f.end());
    return end == folder.end();
}

}  // namespace

ResultsFolder::ResultsFolder(const fs::path& target, const std::vector<fs::path>& inputs)
{
    std::error_code ec;
    target_ = fs::weakly_canonical(fs::absolute(target), ec);
    if (ec || target_.filename().empty())
        throw InputError(target.string() + ": not a usable results folder name");
    if (state_of(target_) == TargetState::foreign)
        refuse_foreign(target_);
    for (const fs::path& input : inputs)
        if (inside(input, target_))
            throw InputError(target.string() + ": holds " + input.string() +
                             ", an input of this run; name another results folder with -o");

    const fs::path parent = target_.parent_path();
    fs::create_directories(parent, ec);
    // Beside the target, as rename() cannot move a folder across file systems. mkdtemp writes the
    // chosen name over the X's, so `pattern` is the real path afterwards.
    std::string pattern = (parent / ".durhost-XXXXXX").string();
    if (ec || mkdtemp(pattern.data()) == nullptr)
        throw RunError("cannot create the output directory " + target_.string() + ": " +
                       (ec ? ec.message() : std::strerror(errno)));
    staging_ = pattern;
    cleanup_ = std::make_unique<RemoveOnInterrupt>(staging_);
    // mkdtemp makes a private folder; results are as open as any folder the
    // user makes.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old value goes straight back; with 022 the
    // folder becomes 0755.
    umask(mask);
    chmod(staging_.c_str(), 0777 & ~mask);
}

ResultsFolder::~ResultsFolder()
{
    if (!committed_) {
        std::error_code ignored;
        fs::remove_all(staging_, ignored);
    }
}

void ResultsFolder::commit()
{
    {
        // The marker is written and its file closed before the swap, so the folder already carries
        // it when it appears under the target's name.
        std::ofstream marker(staging_ / results_marker);
        if (!(marker << "durhost results: this folder is replaced as a whole by the next run into it\n") ||
            !marker.flush())
            throw RunError("cannot write into " + staging_.string());
    }
    // Two runs may finish at once: whichever comes second swaps its folder
    // in, and the first one's folder goes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (state_of(target_)) {
        case TargetState::foreign:
            refuse_foreign(target_);
        case TargetState::absent:
            if (rename(staging_.c_str(), target_.c_str()) == 0) {
                committed_ = true;
                return;
            }
            // EEXIST and ENOTEMPTY mean that another folder appeared after state_of() looked; the
            // break leaves only the switch, and the next attempt classifies the target afresh.
            if (errno != EEXIST && errno != ENOTEMPTY)
                throw RunError("cannot put " + target_.string() + " in place: " + std::strerror(errno));
            break;
        case TargetState::empty:
        case TargetState::ours:
            if (renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
                committed_ = true;
                // The staging name now holds the earlier run.
                std::error_code ignored;
                fs::remove_all(staging_, ignored);
                return;
            }
            if (errno == ENOENT)
                break;  // it went meanwhile; try again
            if (errno == EINVAL || errno == ENOSYS) {
                // No atomic exchange on this file system: two renames, the
                // earlier run moved aside first.
                const fs::path aside = staging_.string() + ".earlier";
                // Between the two renames the target name does not exist for a moment, which the
                // exchange avoids.
                if (rename(target_.c_str(), aside.c_str()) == 0 && rename(staging_.c_str(), target_.c_str()) == 0) {
                    committed_ = true;
                    std::error_code ignored;
                    fs::remove_all(aside, ignored);
                    return;
                }
            }
            throw RunError("cannot put " + target_.string() + " in place: " + std::strerror(errno));
        }
    }
    // Reached when three attempts in a row found the target changed under them.
    throw RunError("cannot put " + target_.string() + " in place: other runs keep replacing it");
}

}  // namespace dur::host
