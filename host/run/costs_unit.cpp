// What the alternative costs over its life: each sample's limit time (its
// result, or a depth's first time at the cover), its repairs and its
// protection, discounted.
#include "analysis/life_cycle_cost.h"
#include "analysis/limit_times.h"
#include "run/analysis_unit.h"

namespace dur::host {
namespace {

class LifeCycle final : public Analysis {
public:
    std::uint64_t run(AnalysisContext& c) override
    {
        StudyReport& report = c.results.report;
        if (c.study.member) {
            // The member's realisations are costed: its extent is repaired.
            c.progress.phase("costs", report.member->realisations);
            report.costs = member_life_cycle_cost(c.study, report.member->failed, report.member->valid, c.times,
                                                  c.progress);
            return 0;
        }
        // Each sample's limit time, then its costs: two steps a sample.
        c.progress.phase("costs", 2 * c.results.samples.count);
        std::uint64_t calls = 0;
        const std::vector<double> limits = limit_times(c.study, c.results.samples, c.results.results, c.bound.f,
                                                       c.times, c.threads, calls, c.progress);
        c.results.report.costs = life_cycle_cost(c.study, limits, c.progress);
        return calls;
    }
};

bool has_costs(const Study& study) { return study.costs.has_value(); }

}  // namespace

extern const AnalysisUnit costs_unit = {"costs", has_costs, make_analysis<LifeCycle>};

}  // namespace dur::host
