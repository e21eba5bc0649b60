// The analyses of a study, each one unit: a row of one table (its name,
// whether a study runs it, and how it is made) and a class whose run()
// computes its results into the study's results and says how many calls of
// the export it made. compute_study prepares every unit the study runs,
// then runs them in the table's order: a unit may read what one before it
// found (Sobol indices are taken where the sampled beta or FORM's crosses
// the target).
//
// A new analysis is a file of its own in this folder with its class and
// its row, and one line in the table (analysis_units.cpp).
#ifndef HOST_RUN_ANALYSIS_UNIT_H
#define HOST_RUN_ANALYSIS_UNIT_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/progress.h"
#include "run/study_run.h"

namespace dur::host {

// What every analysis is given.
struct AnalysisContext {
    const Study& study;
    const BoundStudy& bound;
    const std::vector<double>& times;
    unsigned threads;
    Progress& progress;
    const std::filesystem::path& logs;  // the plug-ins' working directory
    bool keep_map;                      // a member's first realisation
    StudyResults& results;              // as far as the units before have filled them
};

class Analysis {
public:
    Analysis() = default;
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;
    virtual ~Analysis() = default;
    // Before any analysis runs: what can be refused without a call (a
    // member whose fields cannot be drawn) is refused here.
    virtual void prepare(AnalysisContext&) {}
    // Computes the analysis into context.results; returns the calls of the
    // export it made.
    virtual std::uint64_t run(AnalysisContext& context) = 0;
};

struct AnalysisUnit {
    const char* name;  // for DURHOST_TIMING
    bool (*runs)(const Study&);
    std::unique_ptr<Analysis> (*make)();
};

// A row's `make`: make_analysis<Sobol>.
template <typename A>
std::unique_ptr<Analysis> make_analysis()
{
    return std::make_unique<A>();
}

// In the order they run.
std::span<const AnalysisUnit* const> analysis_units();

}  // namespace dur::host

#endif
