// The first-order reliability method: the design point, the point of the
// failure surface g = 0 nearest the origin of the standard space, found by
// the improved Hasofer-Lind-Rackwitz-Fiessler iteration (Zhang and Der
// Kiureghian, 1995): the HL-RF direction with a step that must lower the
// merit function |u|^2 / 2 + c |g(u)|, so that it converges where plain
// HL-RF cycles.
#ifndef HOST_RELIABILITY_FORM_H
#define HOST_RELIABILITY_FORM_H

#include <cstdint>
#include <vector>

#include "reliability/limit_state.h"

namespace dur::host {

struct FormOptions {
    int max_iterations = 100;
    double tolerance_u = 1e-5;  // distance of u from the line of its own alpha
    double tolerance_g = 1e-6;  // |g| / |grad g|: the distance to g = 0 along the slope
};

struct FormResult {
    bool converged = false;
    double beta = 0.0;              // signed: negative when the origin fails
    double pf = 0.0;                // Phi(-beta)
    std::vector<double> u;          // the design point, standard space
    std::vector<double> x;          // the design point, the inputs' units
    std::vector<double> alpha;      // unit vector from the origin towards u
    std::vector<double> gradient;   // of g at u, standard space
    int iterations = 0;
    std::uint64_t calls = 0;
};

FormResult form(LimitState& g, std::vector<double> start, const FormOptions& options = {});

}  // namespace dur::host

#endif
