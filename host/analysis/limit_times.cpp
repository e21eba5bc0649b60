/*
 * Turns each sample's evaluation result into the time its limit is reached. For results other than
 * depths, that time is the result itself, copied across. For a depth, blocks of samples run in
 * parallel: each sample's inputs are rebuilt, then the time grid is bisected with fresh model
 * calls. Each sample writes just its own slot, so the blocks share only the call counter and the
 * progress.
 */
#include "analysis/limit_times.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "platform/large_vector.h"
#include "platform/parallel.h"
#include "sampling/sample_reader.h"

namespace dur::host {
namespace {

// Samples bisected between two reports to the progress.
constexpr std::size_t bisected_per_report = 1024;

}  // namespace

std::vector<double> limit_times(const Study& study, const SampleSet& samples, const Ordering& results,
                                const ModelFn& f, const std::vector<double>& times, unsigned threads,
                                std::uint64_t& calls, Progress& progress)
{
    const ExportInfo& info = *study.export_info;
    std::vector<double> limit = large_vector<double>(samples.count);
    if (info.kind != ResultKind::depth) {
        for (std::size_t i = 0; i < samples.count; ++i)
            limit[i] = results.value(i);
        progress.advance(samples.count);
        return limit;
    }
    // Positions in the export's info count from 1, indices into the input vector from 0.
    const auto cover = static_cast<std::size_t>(info.cover_position - 1);
    const auto time = static_cast<std::size_t>(info.time_position - 1);
    std::atomic<std::uint64_t> made{0};
    parallel_blocks(samples.count, std::max(1u, threads), [&](unsigned, std::size_t begin, std::size_t end) {
        SampleReader reader(study, samples, end);
        std::vector<double> v(study.fixed.size());
        std::vector<double> fresh(study.fixed.size());
        std::uint64_t own = 0;
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin) % bisected_per_report == 0 && i > begin)
                progress.advance(bisected_per_report);
            reader.fill(i, fresh);
            const double c = fresh[cover];
            // The depth at the last time is the evaluation's.
            const double last = results.value(i);
            // Settles without a call the samples that never reach the cover: NaN stays NaN, a
            // smaller depth gives +inf. Past this point the last grid time is known to be reached,
            // which the bisection relies on.
            if (std::isnan(last) || !(last >= c)) {
                limit[i] = std::isnan(last) ? last : std::numeric_limits<double>::infinity();
                continue;
            }
            // The first time with depth >= cover lies in (low, high].
            std::size_t low = 0, high = times.size() - 1;
            auto reached = [&](std::size_t k) {
                v = fresh;  // the carbonation plug-ins write into their vector
                v[time] = times[k];
                ++own;
                return f(0, v.data()) >= c;
            };
            // Index 0 is tested apart because the loop below takes `low` as not reached.
            if (reached(0)) {
                limit[i] = times[0];
                continue;
            }
            // With 9 times and the cover first reached at index 3, it tests 4, 2, then 3, and ends
            // with low 2, high 3.
            while (high - low > 1) {
                const std::size_t middle = low + (high - low) / 2;
                (reached(middle) ? high : low) = middle;
            }
            limit[i] = times[high];
        }
        made += own;
        // Reports the samples since the last full report: a block of 2500 gives 1024 twice, then
        // 452.
        if (end > begin)
            progress.advance((end - begin - 1) % bisected_per_report + 1);
    });
    calls += made;
    return limit;
}

}  // namespace dur::host
