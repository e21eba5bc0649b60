// Sobol indices of the result and of the failure indicator at one time:
// the time asked for, else where beta crosses the target (the sampled
// crossing, or FORM's), else the end of the grid.
#include "analysis/sobol_analysis.h"
#include "run/analysis_unit.h"

namespace dur::host {
namespace {

class Sobol final : public Analysis {
public:
    std::uint64_t run(AnalysisContext& c) override
    {
        const Study& study = c.study;
        StudyReport& report = c.results.report;
        double at = c.times.back();
        if (study.export_info->kind == ResultKind::limit_state)
            at = 0.0;
        else if (study.sobol.at)
            at = *study.sobol.at;
        else if (report.first_below_target)
            at = *report.first_below_target;
        else if (const ReliabilityAtTime* shown = shown_design_point(report);
                 shown != nullptr && shown->form.beta < study.target_beta)
            at = shown->t;
        report.sobol = sobol_analysis(study, c.bound.f, at, c.threads, c.progress);
        return report.sobol->calls;
    }
};

bool runs_sobol(const Study& study) { return study.analyses.sobol; }

}  // namespace

extern const AnalysisUnit sobol_unit = {"sobol", runs_sobol,
                                        make_analysis<Sobol>};

}  // namespace dur::host
