/*
 * Turns one vector of study inputs into a time to the limit. state() copies the stage's values and
 * then runs the initiation model; operator() converts the limit to a penetration, and years_to()
 * inverts the growth law to the years needed. penetration_at() runs the same law forwards from the
 * same State. Built-in rates go through the shared penetration functions, while an own model is
 * evaluated by own_penetration() and inverted by a root search.
 */
#include "plugins/propagated_model.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <boost/math/tools/roots.hpp>

#include "plugins/limit_penetration.h"
#include "plugins/penetration.h"

namespace dur::host {
namespace {

constexpr double never_reached = std::numeric_limits<double>::infinity();
constexpr double no_result = std::numeric_limits<double>::quiet_NaN();

// An own model's penetration is searched for by doubling the years from
// one; one not reached in this many years is never reached.
constexpr double longest_search = 16384.0;
// Bits of the years the search settles to, and its most steps.
constexpr int search_bits = 45;
constexpr std::uintmax_t search_steps = 200;

}  // namespace

// rate_model is called only where the rate is RateModel::own, so it may stay empty otherwise.
PropagatedModel::PropagatedModel(std::shared_ptr<const Propagation> propagation, ModelFn initiation,
                                 ModelFn rate_model)
    : p_(std::move(propagation)), initiation_(std::move(initiation)), rate_model_(std::move(rate_model))
{
}

PropagatedModel::State PropagatedModel::state(double* v) const
{
    const Propagation& p = *p_;
    State s;
    for (const StageInputRow& row : stage_inputs()) {
        const auto k = static_cast<std::size_t>(row.input);
        // Positions count from 1, so position 3 reads v[2]. With position 0 the fallback stands,
        // and a NaN fallback fails the check below if the input is read.
        s.x[k] = p.position[k] > 0 ? v[p.position[k] - 1] : row.fallback;
        // A p0 without a position is exempt, since its value comes from the cover further down.
        if (p.reads[k] && !(row.input == StageInput::p0 && p.position[k] == 0) && !row.admissible(s.x[k]))
            s.admissible = false;
    }
    const auto p0_index = static_cast<std::size_t>(StageInput::p0);
    if (p.position[p0_index] > 0) {
        s.p0 = s.x[p0_index];
    } else if (p.cover_position > 0) {
        const double cover = v[p.cover_position - 1] * p.cover_to_mm;
        s.p0 = cracking_penetration(cover, s.x[static_cast<std::size_t>(StageInput::bar)]);
        s.admissible = s.admissible && cover >= 0.0;
    } else {
        s.p0 = no_result;
    }
    if (p.rate_model) {
        s.rate_inputs.resize(p.rate_positions.size());
        // Zeros hold the place of the time, which own_penetration() fills in at each call.
        for (std::size_t k = 0; k < p.rate_positions.size(); ++k)
            s.rate_inputs[k] = p.rate_positions[k] > 0 ? v[p.rate_positions[k] - 1] : 0.0;
    }
    s.ti = initiation_(0, v);
    return s;
}

double PropagatedModel::operator()(std::int32_t, double* v) const
{
    State s = state(v);
    if (std::isnan(s.ti) || !s.admissible)
        return no_result;
    const Limit limit = p_->limit->limit;
    if (limit == Limit::depassivation)
        return s.ti;
    const double p = penetration_at_limit(limit, s.x, s.p0);
    if (p == -never_reached)
        return 0.0;  // the limit holds from the start
    return s.ti + years_to(s, p);
}

double PropagatedModel::penetration_at(State& s, double t) const
{
    const double years = t - s.ti;
    // Negated so that NaN enters as well; with ti = 40, t = 30 gives 0 and t = 50 gives 10 years
    // of growth.
    if (!(years > 0.0))
        return std::isnan(years) ? no_result : 0.0;
    if (p_->rate == RateModel::own)
        return own_penetration(s, years);
    return penetration(p_->rate, s.x[static_cast<std::size_t>(StageInput::rate)], years);
}

double PropagatedModel::cracking_time(State& s) const { return s.ti + years_to(s, s.p0); }

double PropagatedModel::years_to(State& s, double p) const
{
    if (p_->rate != RateModel::own)
        return years_to_penetration(p_->rate, s.x[static_cast<std::size_t>(StageInput::rate)], p);
    if (!(p > 0.0))
        return std::isnan(p) ? no_result : 0.0;
    if (p == never_reached)
        return never_reached;
    // The model's penetration must not fall with time: its first years
    // past p bracket the root, which TOMS 748 then closes in on.
    auto gap = [&](double years) { return own_penetration(s, years) - p; };
    // The gap at 0 years is taken as -p without a call. If p is reached after 5 years, the gaps at
    // 1, 2 and 4 are negative and the one at 8 is not, which leaves the bracket 4 to 8. A NaN ends
    // the loop too.
    double low = 0.0, high = 1.0;
    double gap_low = -p, gap_high = gap(high);
    while (gap_high < 0.0 && high < longest_search) {
        low = high;
        gap_low = gap_high;
        high *= 2.0;
        gap_high = gap(high);
    }
    // Tested first, since NaN would pass both comparisons below and reach the solver.
    if (std::isnan(gap_high))
        return no_result;
    if (gap_high < 0.0)
        return never_reached;
    if (gap_high == 0.0)
        return high;
    std::uintmax_t steps = search_steps;
    const auto [a, b] = boost::math::tools::toms748_solve(gap, low, high, gap_low, gap_high,
                                                          boost::math::tools::eps_tolerance<double>(search_bits), steps);
    return a + (b - a) / 2.0;
}

double PropagatedModel::own_penetration(State& s, double years) const
{
    std::vector<double> x = s.rate_inputs;  // the model may write into its vector
    for (std::size_t k = 0; k < p_->rate_positions.size(); ++k)
        if (p_->rate_positions[k] == 0)
            x[k] = years;
    return rate_model_(0, x.data());
}

ModelFn propagated_fn(std::shared_ptr<const PropagatedModel> model)
{
    // The lambda holds a share of the model and so keeps it alive.
    return [model = std::move(model)](std::int32_t unused, double* v) { return (*model)(unused, v); };
}

}  // namespace dur::host
