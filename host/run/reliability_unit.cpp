// FORM, and with it SORM and importance sampling where the study asks, at
// every time of the grid (once for a limit state).
#include "analysis/reliability_analysis.h"
#include "run/analysis_unit.h"

namespace dur::host {
namespace {

class Reliability final : public Analysis {
public:
    std::uint64_t run(AnalysisContext& c) override
    {
        StudyReport& report = c.results.report;
        report.reliability = reliability_analysis(c.study, c.bound.f, c.times, c.progress);
        std::uint64_t calls = 0;
        for (const ReliabilityAtTime& r : report.reliability)
            calls += r.form.calls + (r.has_sorm ? r.sorm.calls : 0) + (r.has_importance ? r.importance.calls : 0);
        return calls;
    }
};

bool runs_reliability(const Study& study) { return study.analyses.reliability(); }

}  // namespace

extern const AnalysisUnit reliability_unit = {
    "reliability", runs_reliability, make_analysis<Reliability>};

}  // namespace dur::host
