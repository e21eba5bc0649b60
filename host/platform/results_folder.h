// A results folder holds exactly one run. The run writes into a staging
// folder beside it, and commit() puts the staging folder in its place in one
// step; an interrupted or failed run removes its staging folder and leaves
// the target as it was. A target that durhost did not write is never
// replaced.
#ifndef HOST_PLATFORM_RESULTS_FOLDER_H
#define HOST_PLATFORM_RESULTS_FOLDER_H

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/interrupt.h"

namespace dur::host {

class ResultsFolder {
public:
    // Checks `target` before any work is done: a file, a non-empty folder
    // that durhost did not write, or a folder that holds one of `inputs` is
    // an InputError. Creates the staging folder (RunError when it cannot).
    ResultsFolder(const std::filesystem::path& target, const std::vector<std::filesystem::path>& inputs);
    ~ResultsFolder();  // removes the staging folder unless committed
    ResultsFolder(const ResultsFolder&) = delete;
    ResultsFolder& operator=(const ResultsFolder&) = delete;

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& staging() const { return staging_; }

    // Marks the staging folder as durhost's and puts it in place of the
    // target, replacing an earlier run's folder at once.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path staging_;
    std::unique_ptr<RemoveOnInterrupt> cleanup_;
    bool committed_ = false;
};

// The file that marks a folder as a durhost run's results.
inline constexpr const char* results_marker = ".durhost-results";

}  // namespace dur::host

#endif
