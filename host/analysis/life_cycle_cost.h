// The life-cycle cost of an alternative, sample by sample: its first cost,
// its protection's applications and its repairs from the time its limit is
// reached, each discounted to year 0; then their means with 95 % bands,
// the total's quantiles, and the expected present value that falls due in
// each year.
#ifndef HOST_ANALYSIS_LIFE_CYCLE_COST_H
#define HOST_ANALYSIS_LIFE_CYCLE_COST_H

#include <cstdint>
#include <vector>

#include "platform/progress.h"
#include "probability/random_stream.h"
#include "study/cost_settings.h"

namespace dur::host {

struct Study;

// (1 + inflation)^t / (1 + discount_rate)^t: what a cost due at year t
// is worth at year 0.
double discount_factor(const Costs& costs, double t);

// When exposure starts behind the protection, and the years of the
// applications made by the horizon. Each application's life is drawn from
// `stream` (a fixed life draws nothing).
struct ProtectionSchedule {
    double delay = 0.0;
    std::vector<double> applications;
};
ProtectionSchedule protection_schedule(const Protection& protection, double horizon, RandomStream& stream);

// The years of the repairs: at the limit time (year 0 for one before it),
// then every interval, up to and including the horizon.
std::vector<double> repair_years(const Costs& costs, double limit_time);

struct CostEstimate {
    double mean = 0.0;
    double se = 0.0;
    double low = 0.0;   // the 95 % band of the mean
    double high = 0.0;
};

// What falls due in one year (from it to the next), its expected present
// value by stream.
struct CostYear {
    double year = 0.0;
    double initial = 0.0;
    double protection = 0.0;
    double repair = 0.0;
    double total = 0.0;
    double cumulative = 0.0;  // the total's running sum
};

struct LifeCycleCost {
    CostEstimate initial, protection, repair, total;
    double q05 = 0.0, q50 = 0.0, q95 = 0.0;  // of the total
    double expected_repairs = 0.0;
    std::uint64_t samples = 0;  // with a limit time (not NaN)
    std::vector<CostYear> years;
    // Per sample: the total present value and the year of the first repair
    // (+inf: none by the horizon); NaN where the limit time is.
    std::vector<double> totals;
    std::vector<double> first_repairs;
};

// `limit_times` per sample: when the study's limit is reached, +inf where
// never. The protection's lives are drawn from a stream of the study's
// seed of their own.
// `progress` is told of each block of samples costed (and stops the work
// where it is cancelled).
LifeCycleCost life_cycle_cost(const Study& study, const std::vector<double>& limit_times, Progress& progress);

// A member's: per realisation, the share of the member that reaches the
// limit at each time of the grid (of the cells with a result there, as its
// extent is) is repaired then, after the protection's delay, once: a
// repaired cell stays sound to the horizon. Each repair costs `repair`
// times that share, per m² or per element as the unit says, as the first
// cost is; repair_share and repair_interval are not read. A realisation
// with no cell that gives a result has no total. `failed` and `valid` as
// a MemberSimulation holds them, on `times`.
LifeCycleCost member_life_cycle_cost(const Study& study, const std::vector<std::uint32_t>& failed,
                                     const std::vector<std::uint32_t>& valid, const std::vector<double>& times,
                                     Progress& progress);

// The 95 % band of a mean from its samples' values (NaN left out).
CostEstimate estimate_of(const std::vector<double>& values);

}  // namespace dur::host

#endif
