// The settings of the analyses that have them: Sobol indices (the
// pick-freeze design, its estimator, the bootstrap, the time) and subset
// simulation (the intermediate probability, the samples a level, the most
// levels).
#ifndef HOST_STUDY_ANALYSIS_SETTINGS_H
#define HOST_STUDY_ANALYSIS_SETTINGS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace dur::host {

// The fewest samples Sobol indices or subset simulation can work with, and
// the most.
inline constexpr std::int64_t min_analysis_samples = 100;
inline constexpr std::int64_t max_analysis_samples = 100'000'000;

enum class SobolEstimator { saltelli, jansen, martinez };
const char* sobol_estimator_name(SobolEstimator estimator);

struct SobolSettings {
    std::size_t samples = 10000;  // N: the design makes N (groups + 2) calls
    int samples_line = 0;         // where the study gives it; 0: the default
    SobolEstimator estimator = SobolEstimator::martinez;
    std::size_t bootstrap = 200;
    std::optional<double> at;  // years; none: the target crossing, else the last time
};

struct SubsetSettings {
    double p0 = 0.1;
    std::size_t samples = 2000;  // a level
    int samples_line = 0;        // where the study gives it; 0: the default
    std::size_t max_levels = 20;
};

}  // namespace dur::host

#endif
