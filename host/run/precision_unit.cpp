// A limit state sampled to a precision: Monte Carlo one call at a time,
// no sample set, until Pf is known to the study's target_cov.
#include "analysis/reliability_analysis.h"
#include "platform/host_error.h"
#include "run/analysis_unit.h"

namespace dur::host {
namespace {

class PrecisionSampling final : public Analysis {
public:
    std::uint64_t run(AnalysisContext& c) override
    {
        StudyReport& report = c.results.report;
        c.progress.phase("sampling to the target precision", 0);
        report.probability = sample_to_precision(c.study, c.bound.f);
        report.nan_results = report.probability->nan_results;
        if (report.probability->nan_results == report.probability->calls)
            throw InputError(c.study.file + ": every call returned NaN, so Pf is undefined; see what the plug-in "
                                            "logs with durhost eval");
        return report.probability->calls;
    }
};

}  // namespace

extern const AnalysisUnit precision_unit = {"precision", samples_one_at_a_time,
                                            make_analysis<PrecisionSampling>};

}  // namespace dur::host
