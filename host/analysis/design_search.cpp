#include "analysis/design_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

#include <boost/math/tools/toms748_solve.hpp>

#include "platform/host_error.h"
#include "platform/number_text.h"

namespace dur::host {
namespace {

// No sample set of up to 2^32 samples tells an index beyond about 6.3 from
// infinity; clamped, Pf = 0 and Pf = 1 stay usable by the root finder.
constexpr double beta_bound = 8.5;

// The root is found to about 6 significant digits: far finer than any
// cover, w/c or cement content is built to.
constexpr int tolerance_bits = 20;
constexpr std::uintmax_t max_root_iterations = 200;

// The bracket is sought from the study's value outwards, first 1 % away,
// then in doubling steps; at the edge of what the input can take, the
// edge is narrowed down in a few bisections.
constexpr double first_step = 0.01;
constexpr int max_expansions = 48;
constexpr int edge_bisections = 6;

using Component = double DesignTrial::*;

class Search {
public:
    Search(const DesignFunction& f, const DesignSearch& s) : f_(f), s_(s) {}

    std::optional<DesignTrial> trial(double value)
    {
        const auto cached = cache_.find(value);
        if (cached != cache_.end())
            return cached->second;
        const std::optional<DesignTrial> t = f_(value);
        cache_.emplace(value, t);
        return t;
    }

    // g = beta - target, clamped; none where the value is inadmissible.
    std::optional<double> g(double value, Component c)
    {
        const std::optional<DesignTrial> t = trial(value);
        if (!t)
            return std::nullopt;
        return std::clamp((*t).*c, -beta_bound, beta_bound) - s_.target;
    }

    // [a, b] with g changing sign (or zero at an end); none when none is
    // found. The search walks out from `start` on both sides in steps that
    // begin at `step` and double, so that a root close to the study's value
    // is met before any far value is tried; a positive value is not taken
    // below zero but halved towards it. Where a side meets a value the
    // input cannot take (or the method cannot evaluate), the edge between
    // it and the last good value is narrowed down by bisection before the
    // side is given up, since the root may lie just short of it.
    std::optional<std::pair<double, double>> bracket(double start, double step, Component c)
    {
        const std::optional<double> g0 = g(start, c);
        if (!g0)
            throw InputError("--solve " + s_.name + ": the study's own value " + quoted_number(start) +
                             " is one the input cannot take");
        if (*g0 == 0.0)
            return std::pair(start, start);
        struct Side {
            int direction;    // +1 up, -1 down
            double last;      // the last value tried short of the target
            bool followed = true;
        };
        Side sides[2] = {{+1, start}, {-1, start}};
        const auto crosses = [&](double gv) { return std::signbit(gv) != std::signbit(*g0) || gv == 0.0; };
        for (int k = 0; k < max_expansions && (sides[0].followed || sides[1].followed); ++k) {
            const double offset = step * std::ldexp(1.0, k);
            for (Side& side : sides) {
                if (!side.followed)
                    continue;
                double value = start + side.direction * offset;
                if (side.direction < 0 && start > 0.0 && !(value > 0.0))
                    value = side.last / 2.0;
                const std::optional<double> gv = g_or_none(value, c);
                if (!gv) {
                    side.followed = false;
                    if (const auto b = bracket_at_edge(side.last, value, c, crosses))
                        return b;
                    continue;
                }
                if (crosses(*gv))
                    return std::minmax(side.last, value);
                side.last = value;
            }
        }
        return std::nullopt;
    }

    // Between `good`, short of the target, and `bad`, which gives no index:
    // a bracket if one lies there.
    template <typename Crosses>
    std::optional<std::pair<double, double>> bracket_at_edge(double good, double bad, Component c,
                                                             const Crosses& crosses)
    {
        for (int k = 0; k < edge_bisections; ++k) {
            const double middle = 0.5 * (good + bad);
            const std::optional<double> gm = g_or_none(middle, c);
            if (!gm) {
                bad = middle;
                continue;
            }
            if (crosses(*gm))
                return std::minmax(good, middle);
            good = middle;
        }
        return std::nullopt;
    }

    // g where the method may also fail (FORM that does not converge far
    // from the study's value): while a bracket is sought, that ends a side
    // as an inadmissible value does, and the reason is kept for the
    // message should no bracket be found.
    std::optional<double> g_or_none(double value, Component c)
    {
        try {
            return g(value, c);
        } catch (const InputError& e) {
            cache_.emplace(value, std::nullopt);
            if (failure_.empty()) {
                const std::string what = e.what();
                failure_ = what.substr(0, what.find(';'));  // without its advice: the message gives its own
            }
            return std::nullopt;
        }
    }

    const std::string& failure() const { return failure_; }

    std::optional<std::pair<double, double>> bracket_in_range(Component c, bool required)
    {
        const auto [low, high] = *s_.range;
        const std::optional<double> g_low = g(low, c), g_high = g(high, c);
        for (const auto& [end, value] : {std::pair(&g_low, low), std::pair(&g_high, high)})
            if (!*end)
                throw InputError("--range: " + s_.name + " cannot take the value " + quoted_number(value));
        if (std::signbit(*g_low) == std::signbit(*g_high) && *g_low != 0.0 && *g_high != 0.0) {
            if (required)
                throw InputError("no value of " + s_.name + " in the range " + quoted_number(low) + " to " + quoted_number(high) +
                                 " meets beta = " + quoted_number(s_.target) + ": beta is " +
                                 quoted_number(*g_low + s_.target) + " at " + quoted_number(low) + " and " +
                                 quoted_number(*g_high + s_.target) + " at " + quoted_number(high));
            return std::nullopt;
        }
        return std::pair(low, high);
    }

    // The value that meets the target within the bracket: of the final
    // bracket's two ends, the one where beta is at least the target.
    double root(std::pair<double, double> bracket, Component c)
    {
        auto [a, b] = bracket;
        if (a == b)
            return a;
        const double g_a = *g(a, c), g_b = *g(b, c);
        if (g_a == 0.0)
            return a;
        if (g_b == 0.0)
            return b;
        auto function = [&](double v) {
            const std::optional<double> gv = g(v, c);
            if (!gv)
                throw InputError("--solve " + s_.name + ": the input cannot take the value " + quoted_number(v) +
                                 ", which lies between two it can take");
            return *gv;
        };
        std::uintmax_t iterations = max_root_iterations;
        const auto found = boost::math::tools::toms748_solve(
            function, a, b, g_a, g_b, boost::math::tools::eps_tolerance<double>(tolerance_bits), iterations);
        // An unfinished bracket is no answer.
        if (iterations >= max_root_iterations)
            throw InputError("the search for " + s_.name + " did not converge in " +
                             std::to_string(max_root_iterations) + " steps between " + quoted_number(found.first) +
                             " and " + quoted_number(found.second) + "; give a narrower --range");
        return *g(found.first, c) >= 0.0 ? found.first : found.second;
    }

    // Throws when beta, over every value tried, is not monotone: a step
    // against the overall direction counts only where it leaves the band
    // of the index before it (sampled indices carry the noise of their
    // samples, even with common random numbers), or, without a band, where
    // it exceeds the method's own tolerance.
    void check_monotone() const
    {
        std::vector<std::pair<double, DesignTrial>> seen;
        const auto clamped = [](double b) { return std::clamp(b, -beta_bound, beta_bound); };
        for (const auto& [value, t] : cache_)
            if (t)
                seen.emplace_back(value, DesignTrial{clamped(t->beta), clamped(std::isnan(t->beta_low) ? t->beta : t->beta_low),
                                                     clamped(std::isnan(t->beta_high) ? t->beta : t->beta_high)});
        if (seen.size() < 3)
            return;
        const double direction = seen.back().second.beta - seen.front().second.beta;
        for (std::size_t k = 1; k < seen.size(); ++k) {
            const DesignTrial& before = seen[k - 1].second;
            const double beta = seen[k].second.beta;
            if ((direction >= 0.0 && beta < before.beta_low - s_.monotone_tolerance) ||
                (direction <= 0.0 && beta > before.beta_high + s_.monotone_tolerance))
                throw InputError("beta is not monotone in " + s_.name + " between " + quoted_number(seen.front().first) +
                                 " and " + quoted_number(seen.back().first) + " (beta " + quoted_number(before.beta) +
                                 " at " + quoted_number(seen[k - 1].first) + ", " + quoted_number(beta) + " at " +
                                 quoted_number(seen[k].first) + "): no single value answers; give --range around the "
                                 "value you expect");
        }
    }

    std::size_t trials() const { return cache_.size(); }

    // Beta at the study's value and at the extremes reached, for the
    // message when nothing meets the target.
    std::string seen_range(double start) const
    {
        const std::pair<const double, std::optional<DesignTrial>>*lowest = nullptr, *highest = nullptr;
        for (const auto& entry : cache_)
            if (entry.second) {
                if (lowest == nullptr)
                    lowest = &entry;
                highest = &entry;
            }
        const auto at_start = cache_.find(start);
        if (lowest == nullptr || at_start == cache_.end() || !at_start->second)
            return "";
        std::string text = ": beta is " + quoted_number(at_start->second->beta) + " at the study's value " +
                           quoted_number(start);
        for (const auto* end : {lowest, highest})
            if (end->first != start)
                text += ", " + quoted_number(end->second->beta) + " at " + quoted_number(end->first);
        return text;
    }

private:
    const DesignFunction& f_;
    const DesignSearch& s_;
    std::map<double, std::optional<DesignTrial>> cache_;
    std::string failure_;
};

}  // namespace

DesignSolution solve_design(const DesignFunction& f, const DesignSearch& s)
{
    Search search(f, s);
    const double step = s.start != 0.0 ? std::abs(s.start) * first_step : first_step;
    const auto bracket = s.range ? search.bracket_in_range(&DesignTrial::beta, true)
                                 : search.bracket(s.start, step, &DesignTrial::beta);
    if (!bracket) {
        // An index that came towards the target and turned back is not
        // monotone: that, not the reach, is why no value was found.
        search.check_monotone();
        throw InputError("no value of " + s.name + " within reach meets beta = " + quoted_number(s.target) +
                         search.seen_range(s.start) +
                         (search.failure().empty() ? std::string() : " (" + search.failure() + ")") +
                         "; give --range LO HI to search elsewhere");
    }
    // Three values inside the bracket, whatever the root finder visits:
    // enough to see an index that rises and falls.
    for (const double quarter : {0.25, 0.5, 0.75})
        search.trial(bracket->first + quarter * (bracket->second - bracket->first));
    search.check_monotone();
    DesignSolution solution{};
    solution.value = search.root(*bracket, &DesignTrial::beta);
    solution.at_value = *search.trial(solution.value);
    // The answer's own beta must meet the target: finite (a Pf of 0 says
    // only that no sample failed), and with the target inside its band.
    const DesignTrial& at = solution.at_value;
    if (!std::isfinite(at.beta) || (s.band && !(at.beta_low <= s.target && s.target <= at.beta_high)))
        throw InputError("no value of " + s.name + " could be shown to meet beta = " + quoted_number(s.target) +
                         ": at " + quoted_number(solution.value) + " beta is " + quoted_number(at.beta) +
                         (s.band ? ", its band " + quoted_number(at.beta_low) + " to " + quoted_number(at.beta_high)
                                 : std::string()) +
                         "; sample more, or use --method form");
    if (s.band) {
        // Each end of the band from the solved value outwards: the two
        // values lie close to it.
        const double near = solution.value != 0.0 ? std::abs(solution.value) * 0.01 : step;
        std::optional<double> ends[2];
        const Component components[2] = {&DesignTrial::beta_low, &DesignTrial::beta_high};
        for (int k = 0; k < 2; ++k) {
            const auto b = s.range ? search.bracket_in_range(components[k], false)
                                   : search.bracket(solution.value, near, components[k]);
            if (b)
                ends[k] = search.root(*b, components[k]);
        }
        if (ends[0] && ends[1])
            solution.interval = std::minmax(*ends[0], *ends[1]);
    }
    search.check_monotone();
    solution.trials = search.trials();
    return solution;
}

}  // namespace dur::host
