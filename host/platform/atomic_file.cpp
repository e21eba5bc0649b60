#include "platform/atomic_file.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_error.h"

namespace dur::host {
namespace {

namespace fs = std::filesystem;

const char* kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Whether the permission bits let this process write the file: the owner's
// bits for its owner, the group's for its group, the others' for the rest.
// Root is held to the same bits: a read-only file is read-only for all.
bool permits_writing(const struct stat& st)
{
    if (st.st_uid == geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == getegid())
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Why a stream's write failed: errno by then may be another call's, and a
// full disk is the usual cause, so the file system is asked.
std::string why_not_written(const fs::path& folder)
{
    if (no_space_left(folder))
        return std::strerror(ENOSPC);
    return errno != 0 ? std::strerror(errno) : "write error";
}

}  // namespace

bool no_space_left(const fs::path& folder)
{
    struct statvfs space {};
    return statvfs(folder.c_str(), &space) == 0 && space.f_bavail == 0;
}

AtomicFile::AtomicFile(const fs::path& target) : shown_(target)
{
    std::error_code ec;
    target_ = fs::weakly_canonical(fs::absolute(target), ec);
    if (ec)
        throw InputError(shown_.string() + ": " + ec.message());
    struct stat st {};
    mode_t mode = 0644;
    if (stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw InputError(shown_.string() + ": is " + kind_of(st.st_mode) + "; durhost writes only to files");
        if (!permits_writing(st))
            throw InputError(shown_.string() + ": the file's permissions do not allow writing it");
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        throw InputError(shown_.string() + ": " + std::strerror(errno));
    }
    std::string pattern = (target_.parent_path() / ".durhost-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw RunError("cannot write in " + target_.parent_path().string() + ": " + std::strerror(errno));
    temporary_ = pattern;
    cleanup_ = std::make_unique<RemoveOnInterrupt>(temporary_);
    // The replacement keeps the permissions of the file it replaces.
    fchmod(fd, mode);
    close(fd);
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!out_)
        throw RunError("cannot write " + temporary_.string() + ": " + std::strerror(errno));
}

AtomicFile::~AtomicFile()
{
    if (!committed_) {
        out_.close();
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
}

void AtomicFile::commit()
{
    out_.flush();
    if (!out_)
        throw RunError("cannot write " + shown_.string() + ": " + why_not_written(target_.parent_path()));
    out_.close();
    if (out_.fail())
        throw RunError("cannot write " + shown_.string() + ": " + why_not_written(target_.parent_path()));
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        throw RunError("cannot put " + shown_.string() + " in place: " + std::strerror(errno));
    committed_ = true;
}

void write_file_atomically(const fs::path& target, const std::string& text)
{
    AtomicFile file(target);
    file.stream() << text;
    file.commit();
}

}  // namespace dur::host
