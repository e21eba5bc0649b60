#include "reliability/form.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <boost/math/distributions/normal.hpp>

namespace dur::host {
namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b)
{
    return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

// Halving steps allowed before the step is taken as it stands.
constexpr int max_halvings = 12;

}  // namespace

FormResult form(LimitState& g, std::vector<double> u, const FormOptions& options)
{
    const std::uint64_t calls_before = g.calls();
    FormResult r;
    double g_u = g.at(u);
    std::vector<double> grad = g.gradient(u, g_u);
    double c = 0.0;  // the merit function's weight on |g|
    for (r.iterations = 1; r.iterations <= options.max_iterations; ++r.iterations) {
        const double norm2 = dot(grad, grad);
        if (!(norm2 > 0.0) || !std::isfinite(norm2) || !std::isfinite(g_u))
            break;  // a flat or broken limit state: no design point
        // Converged: on the surface, and u along its own gradient. Both in
        // the standard space and absolute: g's distance to its zero by its
        // own slope, |g| / |grad g|, so that neither the scale of g nor
        // where the search started (a warm start at the answer, a g far
        // from zero at the origin) moves the test; a g that only tends to
        // zero far out, and crosses it nowhere, never passes it.
        const double norm = std::sqrt(norm2);
        const double along = -dot(grad, u) / norm;
        double off = 0.0;
        for (std::size_t i = 0; i < u.size(); ++i) {
            const double e = u[i] + along * grad[i] / norm;
            off += e * e;
        }
        if (std::abs(g_u) / norm <= options.tolerance_g && std::sqrt(off) <= options.tolerance_u) {
            r.converged = true;
            break;
        }
        // HL-RF: the point of the linearised surface nearest the origin.
        const double scale = (dot(grad, u) - g_u) / norm2;
        std::vector<double> d(u.size());
        for (std::size_t i = 0; i < u.size(); ++i)
            d[i] = scale * grad[i] - u[i];
        // c > |u| / |grad g| (Zhang and Der Kiureghian), in g's own units so
        // that a g given in other units takes the same steps.
        c = std::max(c, (2.0 * std::sqrt(dot(u, u)) + 10.0) / norm);
        const double merit = 0.5 * dot(u, u) + c * std::abs(g_u);
        double step = 1.0;
        std::vector<double> next(u.size());
        double g_next = 0.0;
        for (int halving = 0; halving <= max_halvings; ++halving, step *= 0.5) {
            for (std::size_t i = 0; i < u.size(); ++i)
                next[i] = u[i] + step * d[i];
            g_next = g.at(next);
            if (std::isfinite(g_next) && 0.5 * dot(next, next) + c * std::abs(g_next) < merit)
                break;
        }
        u = next;
        g_u = g_next;
        grad = g.gradient(u, g_u);
    }
    const double norm = std::sqrt(dot(grad, grad));
    r.u = u;
    r.x = g.space().to_inputs(u);
    r.gradient = grad;
    r.alpha.assign(u.size(), 0.0);
    const double distance = std::sqrt(dot(u, u));
    r.beta = distance * (g.at(std::vector<double>(u.size(), 0.0)) < 0.0 ? -1.0 : 1.0);
    for (std::size_t i = 0; i < u.size(); ++i)
        r.alpha[i] = distance > 0.0 ? u[i] / distance : (norm > 0.0 ? -grad[i] / norm : 0.0);
    r.pf = boost::math::cdf(boost::math::normal_distribution<double>(), -r.beta);
    r.calls = g.calls() - calls_before;
    return r;
}

}  // namespace dur::host
