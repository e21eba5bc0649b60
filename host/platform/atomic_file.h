// Output files appear whole or not at all: written under a temporary name in
// the same folder and renamed over the target when complete, so an
// interrupted or failed run never leaves a file that looks finished.
//
// Only files are ever replaced: a target that is a folder, a device, a FIFO
// or a socket is refused, a symlink is followed to its file (which is
// replaced, the link kept), and a file that its permissions do not let the
// user write is refused, also for root.
#ifndef HOST_PLATFORM_ATOMIC_FILE_H
#define HOST_PLATFORM_ATOMIC_FILE_H

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/interrupt.h"

namespace dur::host {

class AtomicFile {
public:
    // Throws InputError for a target that may not be replaced, RunError when
    // the temporary file cannot be created.
    explicit AtomicFile(const std::filesystem::path& target);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::ofstream& stream() { return out_; }
    // Flushes, closes, checks and renames into place; throws RunError with
    // the reason on failure.
    void commit();

private:
    std::filesystem::path shown_;      // the name the user gave
    std::filesystem::path target_;     // that name with symlinks followed
    std::filesystem::path temporary_;
    std::ofstream out_;
    std::unique_ptr<RemoveOnInterrupt> cleanup_;
    bool committed_ = false;
};

// Whether the file system of `folder` has no block left for this user.
bool no_space_left(const std::filesystem::path& folder);

// Writes `text` to `target` atomically.
void write_file_atomically(const std::filesystem::path& target, const std::string& text);

}  // namespace dur::host

#endif
