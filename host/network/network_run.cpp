/*
 * Runs elements on a pool of threads that draw their next position from one atomic counter, so a
 * slow element does not hold up the rest. The first exception is kept under a mutex and a flag
 * stops further elements from being taken. Once every thread has joined, the caller's thread
 * rethrows it with the element's id and CSV line in front.
 */
#include "network/network_run.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/c_numbers.h"
#include "platform/host_error.h"
#include "platform/working_directory.h"
#include "plugins/plugin_set.h"

namespace dur::host {
namespace {

// The element's name in a message: its id and where the CSV gives it.
std::string element_named(const ElementRunSettings& settings, std::size_t index)
{
    const Element& e = settings.inputs->table.elements[index];
    return "element " + e.id + " (" + settings.inputs->table.file + ":" + std::to_string(e.line) + ")";
}

}  // namespace

BoundStudy bind_network(PluginSet& plugins, const NetworkInputs& inputs)
{
    BoundStudy bound = bind_study(plugins, inputs.base);
    // Column 0 means the table has no evidence column. When the depth export is the study's own,
    // the binding already in `f` is reused.
    if (bound.depth == nullptr && inputs.table.evidence_column != 0)
        if (const ExportInfo* depth = depth_export_of(*inputs.base.export_info))
            bound.depth = depth == inputs.base.export_info ? bound.f : plugins.bind(*depth);
    return bound;
}

void run_elements(const ElementRunSettings& settings, const std::vector<std::size_t>& indices, unsigned threads,
                  Progress& progress)
{
    progress.phase("elements", indices.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::exception_ptr failure;
    std::string failed;
    const auto work = [&] {
        // An exception leaving a thread's function would end the program, so this outer try also
        // catches what fails outside an element.
        try {
            own_working_directory();
            for (;;) {
                const std::size_t k = next.fetch_add(1);
                // The flag is read between elements: a worker inside run_element finishes that
                // element first.
                if (k >= indices.size() || stop.load())
                    return;
                try {
                    run_element(settings, indices[k]);
                } catch (...) {
                    const std::lock_guard lock(mutex);
                    if (!failure) {
                        failure = std::current_exception();
                        failed = element_named(settings, indices[k]);
                    }
                    stop = true;
                    return;
                }
                progress.advance(1);
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
    };
    // With 8 threads and 3 elements this gives 3; with no elements, one worker that returns at
    // once.
    const unsigned count = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(indices.size())));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < count; ++t)
        workers.emplace_back([&work] {
            const CNumbers c_numbers;
            work();
        });
    for (std::thread& w : workers)
        w.join();
    if (!failure)
        return;
    // An empty name means that the failure came from outside run_element.
    if (failed.empty())
        std::rethrow_exception(failure);
    // Rethrown to recover its type: input errors stay input errors, and types not listed pass
    // through unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const InputError& e) {
        throw InputError(failed + ": " + e.what());
    } catch (const RunError& e) {
        throw RunError(failed + ": " + e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        throw RunError(failed + ": " + e.path1().string() + ": " + e.code().message());
    }
}

}  // namespace dur::host
