// The second-order reliability method: the failure surface at the FORM
// design point as a paraboloid, its principal curvatures from the Hessian
// of g in the standard space (central differences) turned so that the last
// axis points along alpha, and three approximations of Pf from them:
// Breitung (1984), Hohenbichler and Rackwitz (1988), Tvedt (1990).
#ifndef HOST_RELIABILITY_SORM_H
#define HOST_RELIABILITY_SORM_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "reliability/form.h"
#include "reliability/limit_state.h"

namespace dur::host {

// Each approximation's Pf and beta are NaN where it does not apply: at a
// design point with beta <= 0 (the origin fails; the formulas are
// asymptotic in a large beta), or where a factor 1 + beta kappa is not
// positive or the Pf found is not a probability.
struct SormResult {
    std::vector<double> curvatures;  // positive: the surface curves away from the origin
    double pf_breitung = 0.0, beta_breitung = 0.0;
    double pf_hohenbichler = 0.0, beta_hohenbichler = 0.0;
    double pf_tvedt = 0.0, beta_tvedt = 0.0;
    std::uint64_t calls = 0;
};

SormResult sorm(LimitState& g, const FormResult& design);

// Whether Breitung's approximation, the one the curve shows, gave a beta.
inline bool sorm_applies(const SormResult& r) { return !std::isnan(r.beta_breitung); }

// The three approximations from beta and the curvatures alone.
SormResult sorm_from_curvatures(double beta, const std::vector<double>& curvatures);

// Eigenvalues of a small symmetric matrix (cyclic Jacobi rotations).
std::vector<double> symmetric_eigenvalues(Matrix a);

}  // namespace dur::host

#endif
