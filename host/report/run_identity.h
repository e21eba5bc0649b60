// What identifies a run in its report: the files it read, by name and
// SHA-256, durhost's version and the date.
#ifndef HOST_REPORT_RUN_IDENTITY_H
#define HOST_REPORT_RUN_IDENTITY_H

#include <filesystem>
#include <string>

namespace dur::host {

struct FileIdentity {
    std::string path;
    std::string sha256;  // hex; empty when it could not be taken
};

struct RunIdentity {
    FileIdentity study;
    FileIdentity plugin;
    std::string version;  // durhost's
    std::string date;     // UTC, ISO 8601
};

// The SHA-256 of a file, by coreutils' sha256sum (started with an argument
// vector); empty when that fails.
std::string sha256_of(const std::filesystem::path& file);

RunIdentity identify_run(const std::filesystem::path& study, const std::filesystem::path& plugin);

}  // namespace dur::host

#endif
