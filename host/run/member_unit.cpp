// A [member]: realisations of its random fields over the member's cells,
// each cell evaluated, and the extent of corrosion over time.
#include "analysis/member_simulation.h"
#include "run/analysis_unit.h"

namespace dur::host {
namespace {

class MemberExtent final : public Analysis {
public:
    // A member whose fields cannot be drawn is known before anything runs.
    void prepare(AnalysisContext& c) override { fields_ = member_field_sampler(c.study); }

    std::uint64_t run(AnalysisContext& c) override
    {
        StudyReport& report = c.results.report;
        const MemberSimulation sim = simulate_member(c.study, *fields_, c.bound.f, c.times, c.threads, c.progress);
        report.member = member_results(c.study, fields_->plan(), sim, c.times);
        if (!c.keep_map)
            report.member->map.clear();
        return report.member->calls;
    }

private:
    std::unique_ptr<FieldSampler> fields_;
};

bool has_member(const Study& study) { return study.member.has_value(); }

}  // namespace

extern const AnalysisUnit member_unit = {
    "member", has_member, make_analysis<MemberExtent>};

}  // namespace dur::host
