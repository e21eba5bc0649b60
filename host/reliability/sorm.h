// The second-order reliability method: the failure surface at the FORM
// design point as a paraboloid, its principal curvatures from the Hessian
// of g in the standard space (central differences) turned so that the last
// axis points along alpha, and three approximations of Pf from them:
// Breitung (1984), Hohenbichler and Rackwitz (1988), Tvedt (1990).
#ifndef HOST_RELIABILITY_SORM_H
#define HOST_RELIABILITY_SORM_H

#include <cstdint>
#include <vector>

#include "reliability/form.h"
#include "reliability/limit_state.h"

namespace dur::host {

struct SormResult {
    std::vector<double> curvatures;  // positive: the surface curves away from the origin
    double pf_breitung = 0.0, beta_breitung = 0.0;
    double pf_hohenbichler = 0.0, beta_hohenbichler = 0.0;
    double pf_tvedt = 0.0, beta_tvedt = 0.0;
    std::uint64_t calls = 0;
};

SormResult sorm(LimitState& g, const FormResult& design);

// The three approximations from beta and the curvatures alone.
SormResult sorm_from_curvatures(double beta, const std::vector<double>& curvatures);

// Eigenvalues of a small symmetric matrix (cyclic Jacobi rotations).
std::vector<double> symmetric_eigenvalues(Matrix a);

}  // namespace dur::host

#endif
