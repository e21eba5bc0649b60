// What counts as failure at time t, for each kind of result: an initiation
// time that has come (ti <= t), a depth that has reached the cover (depth >=
// cover), a limit state at or below zero (g <= 0; it has no time). Sampling,
// updating and FORM and its kin all ask this one rule.
#ifndef HOST_PLUGINS_FAILURE_RULE_H
#define HOST_PLUGINS_FAILURE_RULE_H

#include "plugins/catalogue.h"

namespace dur::host {

// `cover` is read for a depth only, `t` for an initiation time only. NaN
// never fails.
inline bool has_failed(ResultKind kind, double result, double t, double cover)
{
    switch (kind) {
    case ResultKind::depth:
        return result >= cover;
    case ResultKind::initiation_time:
        return result <= t;
    case ResultKind::limit_state:
        break;
    }
    return result <= 0.0;
}

// The same rule as a limit state, failed where it is <= 0: cover - depth,
// ti - t, g.
inline double failure_margin(ResultKind kind, double result, double t, double cover)
{
    switch (kind) {
    case ResultKind::depth:
        return cover - result;
    case ResultKind::initiation_time:
        return result - t;
    case ResultKind::limit_state:
        break;
    }
    return result;
}

}  // namespace dur::host

#endif
