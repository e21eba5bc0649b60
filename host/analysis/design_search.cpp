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

// Doublings of the step when the bracket is sought from the study's value.
constexpr int max_expansions = 40;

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
    // found.
    std::optional<std::pair<double, double>> bracket(double start, double step, Component c)
    {
        const std::optional<double> g0 = g(start, c);
        if (!g0)
            throw InputError("--solve " + s_.name + ": the study's own value " + quoted_number(start) +
                             " is one the input cannot take");
        if (*g0 == 0.0)
            return std::pair(start, start);
        // One side of the search: its last value short of the target, and
        // whether it is still followed.
        struct Side {
            double last;
            bool followed = true;
            std::optional<double> g;
        };
        Side up{start, true, std::nullopt}, down{start, true, std::nullopt};
        for (int k = 0; k < max_expansions && (up.followed || down.followed); ++k) {
            const double scale = std::ldexp(1.0, k);
            // A positive quantity is halved towards zero rather than made
            // negative.
            const double values[2] = {start + step * scale, start > 0.0 ? start / (2.0 * scale) : start - step * scale};
            Side* sides[2] = {&up, &down};
            for (int s = 0; s < 2; ++s) {
                Side& side = *sides[s];
                side.g.reset();
                if (!side.followed)
                    continue;
                side.g = g(values[s], c);
                if (!side.g) {
                    side.followed = false;
                    continue;
                }
                if (std::signbit(*side.g) != std::signbit(*g0) || *side.g == 0.0)
                    return std::minmax(side.last, values[s]);
                side.last = values[s];
            }
            // Once one side is seen to lead away from the target, only the
            // other is followed.
            if (k == 0 && up.g && down.g) {
                if (std::abs(*up.g) < std::abs(*g0) && std::abs(*down.g) >= std::abs(*g0))
                    down.followed = false;
                else if (std::abs(*down.g) < std::abs(*g0) && std::abs(*up.g) >= std::abs(*g0))
                    up.followed = false;
            }
        }
        return std::nullopt;
    }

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

    // Throws when beta, over every value tried, is not monotone.
    void check_monotone() const
    {
        std::vector<std::pair<double, double>> seen;  // (value, beta)
        for (const auto& [value, t] : cache_)
            if (t)
                seen.emplace_back(value, std::clamp(t->beta, -beta_bound, beta_bound));
        if (seen.size() < 3)
            return;
        const double direction = seen.back().second - seen.front().second;
        for (std::size_t k = 1; k < seen.size(); ++k) {
            const double step = seen[k].second - seen[k - 1].second;
            if ((direction >= 0.0 && step < -s_.monotone_tolerance) ||
                (direction <= 0.0 && step > s_.monotone_tolerance))
                throw InputError("beta is not monotone in " + s_.name + " between " + quoted_number(seen.front().first) +
                                 " and " + quoted_number(seen.back().first) + " (beta " + quoted_number(seen[k - 1].second) +
                                 " at " + quoted_number(seen[k - 1].first) + ", " + quoted_number(seen[k].second) + " at " +
                                 quoted_number(seen[k].first) + "): no single value answers; give --range around the "
                                 "value you expect");
        }
    }

    std::size_t trials() const { return cache_.size(); }

    // The extremes of beta seen, for the message when nothing meets the
    // target.
    std::string seen_range() const
    {
        const std::pair<const double, std::optional<DesignTrial>>*lowest = nullptr, *highest = nullptr;
        for (const auto& entry : cache_)
            if (entry.second) {
                if (lowest == nullptr)
                    lowest = &entry;
                highest = &entry;
            }
        if (lowest == nullptr)
            return "";
        return ": beta is " + quoted_number(lowest->second->beta) + " at " + quoted_number(lowest->first) + " and " +
               quoted_number(highest->second->beta) + " at " + quoted_number(highest->first);
    }

private:
    const DesignFunction& f_;
    const DesignSearch& s_;
    std::map<double, std::optional<DesignTrial>> cache_;
};

}  // namespace

DesignSolution solve_design(const DesignFunction& f, const DesignSearch& s)
{
    Search search(f, s);
    const double step = s.start != 0.0 ? std::abs(s.start) * 0.25 : 1.0;
    const auto bracket = s.range ? search.bracket_in_range(&DesignTrial::beta, true)
                                 : search.bracket(s.start, step, &DesignTrial::beta);
    if (!bracket)
        throw InputError("no value of " + s.name + " within reach meets beta = " + quoted_number(s.target) +
                         search.seen_range() + "; give --range LO HI to search elsewhere");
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
