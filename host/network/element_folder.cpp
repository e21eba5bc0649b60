/*
 * Runs the study of one element in a staging folder and publishes the results with a single
 * rename. The existence of the final folder is the only record of completion: it is tested before
 * the run to skip finished work, and again after a failed rename to see whether another task got
 * there first. Disk work goes through settings.folder, while messages and the target given to the
 * study use settings.shown.
 */
#include "network/element_folder.h"

#include <cerrno>
#include <cstdlib>

#include "platform/host_error.h"
#include "platform/interrupt.h"
#include "platform/progress.h"
#include "study/element_study.h"

namespace dur::host {

std::filesystem::path element_folder(const std::filesystem::path& network_folder, const std::string& id)
{
    return network_folder / "elements" / id;
}

bool element_done(const std::filesystem::path& network_folder, const std::string& id)
{
    // The error_code form does not throw for a missing or unreadable path; both read as not done.
    std::error_code ec;
    return std::filesystem::is_directory(element_folder(network_folder, id), ec);
}

// The index must lie within the element table; it is not checked here.
void run_element(const ElementRunSettings& settings, std::size_t index)
{
    const NetworkInputs& in = *settings.inputs;
    const Element& element = in.table.elements[index];
    if (element_done(settings.folder, element.id))
        return;
    const Study study = element_study(in.base, in.table, index);
    // This directory must already exist, as mkdtemp creates only the last part of a path.
    const std::filesystem::path elements = settings.folder / "elements";
    // A name of its own beside the target: two tasks that run the same
    // element never write into one folder.
    std::string pattern = (elements / ("." + element.id + ".partial-XXXXXX")).string();
    // mkdtemp writes the unique name over the X's in place, so pattern names the real folder only
    // after this call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw RunError("cannot create a folder in " + (settings.shown / "elements").string() + ": " +
                       std::error_code(errno, std::generic_category()).message());
    const std::filesystem::path staging = pattern;
    // Created once the folder exists and kept until the function returns, so that it spans both
    // the run and the rename.
    const RemoveOnInterrupt cleanup(staging);
    try {
        Progress silent;
        run_study(study, *settings.bound,
                  {.staging = staging,
                   .target = element_folder(settings.shown, element.id),
                   .threads = 1,
                   .study_file = base_study_shown(in),
                   .documents = in.network.all_plots,
                   .identity = settings.identity},
                  silent);
    } catch (...) {
        // A failed removal is ignored so that the study's own exception is the one that reaches
        // the caller.
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
    std::error_code ec;
    // Both names share one parent directory, so the rename stays within a file system and shows
    // the folder whole or not at all. It fails when a filled folder already has the target name.
    std::filesystem::rename(staging, element_folder(settings.folder, element.id), ec);
    if (!ec)
        return;
    // Another task finished it first: its folder is as good as ours.
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    // Tells a lost race from a real failure: ec is reported only if no finished folder stands
    // there.
    if (!element_done(settings.folder, element.id))
        throw RunError("cannot put " + element_folder(settings.shown, element.id).string() + " in place: " +
                       ec.message());
}

}  // namespace dur::host
