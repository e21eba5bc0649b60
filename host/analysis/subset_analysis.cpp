/*
 * Runs one subset simulation per time of the grid, one after another, and returns the results in
 * the order of `times`. Points of standard space are mapped to model inputs before the study's
 * limit state judges them. The mapping is built once for all the times, while the limit state is
 * made anew for each.
 */
#include "analysis/subset_analysis.h"

#include "analysis/reliability_analysis.h"
#include "probability/standard_space.h"

namespace dur::host {
namespace {

// Subset simulation's streams, a block per time of the grid, apart from
// every other stream of a study.
constexpr std::uint64_t subset_streams = 0x5353000000000000ull;
// The block of time k starts k * 2^40 above the base, so blocks stay apart as long as a run uses
// no more than 2^40 streams.
constexpr std::uint64_t time_stride = std::uint64_t{1} << 40;

}  // namespace

std::vector<SubsetAtTime> subset_analysis(const Study& study, const ModelFn& f, const std::vector<double>& times,
                                          unsigned threads, Progress& progress)
{
    const StandardSpace space(marginals_of(study), study.copula);
    progress.phase("subset simulation", times.size());
    std::vector<SubsetAtTime> results;
    for (std::size_t k = 0; k < times.size(); ++k) {
        const LimitState::Function g = limit_state_of(study, f, times[k]);
        // Holds `g` and `space` by reference, so it must not be kept beyond this pass of the loop.
        const StandardLimitState in_standard_space = [&](const std::vector<double>& u) {
            return g(space.to_inputs(u));
        };
        SubsetOptions options;
        // The seed is the same at every time; only the stream block tells the runs apart.
        options.seed = study.seed;
        options.streams = subset_streams + k * time_stride;
        options.p0 = study.subset.p0;
        options.samples = study.subset.samples;
        options.max_levels = study.subset.max_levels;
        options.threads = threads;
        results.push_back({times[k], subset_simulation(in_standard_space, space.size(), options)});
        progress.advance(1);
    }
    return results;
}

}  // namespace dur::host
