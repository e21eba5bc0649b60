// One design: the value of an input (or of a parameter of a random input)
// at which the study's reliability index meets a target, and the study's
// results at that value written into a folder. The design command and the
// Python module share it; they decide where the folder is and when it is
// put in place.
#ifndef HOST_RUN_DESIGN_RUN_H
#define HOST_RUN_DESIGN_RUN_H

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "analysis/design_method.h"
#include "run/study_run.h"
#include "study/design_variable.h"

namespace dur::host {

struct DesignRequest {
    std::string solve;  // an input's symbol, or SYMBOL.PARAMETER of a random one
    double beta = 0.0;  // the target
    std::optional<double> at;
    std::string method;  // "sampling", "form"; empty: the study's
    std::optional<std::pair<double, double>> range;
};

// A request checked against its study: what the search will do. The study
// is the one the search changes (its target the design's). Throws
// InputError naming what was expected, before any work.
struct DesignPlan {
    Study study;
    DesignVariable variable;
    DesignMethod method = DesignMethod::form;
    double at = 0.0;
    bool limit_state = false;
    bool precision_dropped = false;  // target_cov set aside: every trial takes every sample
    std::optional<std::pair<double, double>> range;
};
DesignPlan plan_design(Study study, const DesignRequest& request);

struct DesignRun {
    DesignSummary design;
    std::unique_ptr<const Study> solved;  // the study at the solved value, where run.report points
    StudyRun run;                         // its results
};

// Solves, then runs the study at the solved value into options.staging.
DesignRun run_design(const DesignPlan& plan, const BoundStudy& bound, const StudyRunOptions& options,
                     Progress& progress);

}  // namespace dur::host

#endif
