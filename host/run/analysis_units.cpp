#include "run/analysis_unit.h"

namespace dur::host {

// Each defined in its own file of this folder.
extern const AnalysisUnit precision_unit;
extern const AnalysisUnit sampling_unit;
extern const AnalysisUnit reliability_unit;
extern const AnalysisUnit subset_unit;
extern const AnalysisUnit member_unit;
extern const AnalysisUnit sobol_unit;
extern const AnalysisUnit costs_unit;

namespace {

// Sobol last: it is taken where the sampled beta, or FORM's, crosses the
// target.
const AnalysisUnit* const unit_table[] = {
    &precision_unit, &sampling_unit, &reliability_unit, &subset_unit, &member_unit, &costs_unit, &sobol_unit,
};

}  // namespace

std::span<const AnalysisUnit* const> analysis_units() { return unit_table; }

}  // namespace dur::host
