#include "sampling/memory_need.h"

#include <algorithm>
#include <fstream>
#include <vector>
#include <limits>
#include <string>

#include "platform/host_error.h"

namespace dur::host {
namespace {

// The program, its libraries, the plug-ins and the small tables.
constexpr std::uint64_t base_bytes = 64ull << 20;
constexpr std::uint64_t mebibyte = 1ull << 20;

// A number from a file that holds one ("max" and unreadable: none).
std::uint64_t number_in(const char* file)
{
    std::ifstream in(file);
    std::uint64_t value = 0;
    if (in >> value)
        return value;
    return std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

std::uint64_t study_bytes(const Study& study, std::size_t samples)
{
    const std::uint64_t random = study.random.size();
    const std::uint64_t correlated = study.score_correlation.inputs.size();
    // Kept throughout: a 32-bit rank per random input, and for a correlated
    // one the draw each sample takes its value from.
    const std::uint64_t kept = 4 * random + 4 * correlated;
    // The rank correlations come first, beside the correlated inputs'
    // ranks and draws alone: the scores, a permutation per input, the sort
    // of one target column (two halves of a key and a position) and the
    // inverse of its ranks.
    const std::uint64_t correlating = correlated > 0 ? 8 * correlated + 8 + 4 * correlated + 24 + 4 : 0;
    // Later, beside everything kept: what the method holds to rank a
    // column, or the results' sort at its peak (two halves of a key and a
    // position; afterwards each result's rank and the sorted copy stay); a
    // depth export's margins and their sort besides; with evidence, each
    // sample's weight and log-likelihood.
    std::uint64_t results = 24;
    if (study.export_info != nullptr && study.export_info->kind == ResultKind::depth)
        results = 12 + 24;
    if (!study.evidence.empty())
        results += 16;
    const std::uint64_t later = kept + std::max<std::uint64_t>(study.method->draw_bytes, results);
    return base_bytes + std::max(correlating, later) * samples;
}

std::uint64_t available_bytes()
{
    std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:")
            available = kib * 1024;
    const std::uint64_t limit = number_in("/sys/fs/cgroup/memory.max");
    const std::uint64_t current = number_in("/sys/fs/cgroup/memory.current");
    if (limit != std::numeric_limits<std::uint64_t>::max() && current <= limit)
        available = std::min(available, limit - current);
    return available;
}

bool holds_sample_set(const Study& study) { return study.analyses.sampling && !samples_one_at_a_time(study); }

namespace {

// An analysis that holds something per sample of its own count, beside the
// study's sample set: its key, count, line (0: the default) and bytes each.
struct AnalysisNeed {
    const char* key;
    std::size_t count;
    int line;
    std::uint64_t bytes_each;
};

std::vector<AnalysisNeed> analysis_needs(const Study& study)
{
    const std::uint64_t d = study.random.size();
    std::vector<AnalysisNeed> needs;
    // The outputs of A, B and each A_B (at most one group an input), of
    // the result and of the failure indicator; the design's two columns.
    if (study.analyses.sobol)
        needs.push_back({"sobol_samples", study.sobol.samples, study.sobol.samples_line, 16 * (d + 2) + 16 * d});
    // A level's points and outputs and the next level's; its order and hits.
    if (study.analyses.subset)
        needs.push_back({"subset_samples", study.subset.samples, study.subset.samples_line, 16 * d + 16 + 8 + 1});
    // The particles and their copy when resampled, their log-likelihoods
    // and weights, and each one's state at every time.
    if (!study.evidence.empty() && study.updating != UpdatingMethod::weighting && study.posterior_samples > 0)
        needs.push_back({"posterior_samples", study.posterior_samples, study.posterior_samples_line,
                         16 * d + 16 + static_cast<std::uint64_t>(study.time.times().size())});
    return needs;
}

}  // namespace

void check_memory(const Study& study, std::uint64_t available)
{
    const bool held = holds_sample_set(study);
    if (held)
        check_sample_set_fits(study, available);
    // Each analysis runs beside the sample set, which the results keep.
    const std::uint64_t beside = held ? study_bytes(study, study.samples) : base_bytes;
    for (const AnalysisNeed& need : analysis_needs(study)) {
        const std::uint64_t bytes = beside + need.bytes_each * need.count;
        if (bytes <= available)
            continue;
        const std::uint64_t fitting = available > beside ? (available - beside) / need.bytes_each : 0;
        throw InputError(study.file + (need.line > 0 ? ":" + std::to_string(need.line) : std::string()) + ": " +
                         need.key + " = " + std::to_string(need.count) + " needs about " +
                         std::to_string(bytes / mebibyte) + " MB, but " + std::to_string(available / mebibyte) +
                         " MB are available; at most " + std::to_string(fitting) + " would fit");
    }
}

void check_sample_set_fits(const Study& study, std::uint64_t available)
{
    const std::uint64_t need = study_bytes(study, study.samples);
    if (need <= available)
        return;
    const std::uint64_t per_sample = std::max<std::uint64_t>(1, study_bytes(study, 1) - study_bytes(study, 0));
    const std::uint64_t fitting = available > base_bytes ? (available - base_bytes) / per_sample : 0;
    throw InputError(study.file + ":" + std::to_string(study.samples_line) + ": samples = " +
                     std::to_string(study.samples) + " needs about " + std::to_string(need / mebibyte) +
                     " MB, but " + std::to_string(available / mebibyte) + " MB are available; at most " +
                     std::to_string(fitting) + " samples would fit");
}

}  // namespace dur::host
