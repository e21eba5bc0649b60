#include "reliability/limit_state.h"

namespace dur::host {
namespace {

// Small against a standard deviation, large against the rounding of g.
constexpr double gradient_step = 1e-6;

}  // namespace

std::vector<double> LimitState::gradient(const std::vector<double>& u, double g_u)
{
    std::vector<double> grad(u.size());
    std::vector<double> v = u;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const double h = gradient_step * std::max(1.0, std::abs(u[i]));
        v[i] = u[i] + h;
        grad[i] = (at(v) - g_u) / (v[i] - u[i]);
        v[i] = u[i];
    }
    return grad;
}

}  // namespace dur::host
