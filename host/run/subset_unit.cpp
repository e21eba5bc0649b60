// Subset simulation at every time of the grid (once for a limit state).
#include "analysis/subset_analysis.h"
#include "run/analysis_unit.h"

namespace dur::host {
namespace {

class Subset final : public Analysis {
public:
    std::uint64_t run(AnalysisContext& c) override
    {
        StudyReport& report = c.results.report;
        report.subset = subset_analysis(c.study, c.bound.f, c.times, c.threads, c.progress);
        std::uint64_t calls = 0;
        for (const SubsetAtTime& s : report.subset)
            calls += s.result.calls;
        return calls;
    }
};

bool runs_subset(const Study& study) { return study.analyses.subset; }

}  // namespace

extern const AnalysisUnit subset_unit = {"subset", runs_subset,
                                         make_analysis<Subset>};

}  // namespace dur::host
