// What an alternative costs over its life, as a study's [costs] and
// [protection] tables give it: its first cost, its repairs once the limit
// is reached, a surface protection that delays exposure while it lasts,
// and how the money is discounted.
#ifndef HOST_STUDY_COST_SETTINGS_H
#define HOST_STUDY_COST_SETTINGS_H

#include <optional>
#include <string>

#include "probability/distribution.h"

namespace dur::host {

// Each repair and each application is a term of every sample's cost: an
// interval that would make more of them than this within the horizon is
// refused.
inline constexpr double max_payments = 100000.0;

struct Costs {
    std::string currency;       // a label only
    std::string unit = "m2";    // what one cost is of: "m2" or "element"
    double initial = 0.0;       // at year 0
    double repair = 0.0;        // one repair of the whole unit
    double repair_share = 1.0;  // the share repaired at each repair
    double repair_interval = 0.0;  // years between repairs after the first
    double discount_rate = 0.0;    // real, per year
    double inflation = 0.0;
    double horizon = 0.0;          // years
    int line = 0;                  // of the table, for messages
};

// Applied at year 0, and again every `reapply` years while each
// application outlasts the interval: exposure starts when the first one
// that does not (life < reapply) ends.
struct Protection {
    std::optional<Distribution> life;  // a random life; none: `fixed_life`
    double fixed_life = 0.0;
    double cost = 0.0;                 // each application
    std::optional<double> reapply;     // none: applied once
    int line = 0;
};

}  // namespace dur::host

#endif
