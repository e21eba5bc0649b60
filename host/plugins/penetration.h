// The penetration of corrosion into a bar (the loss of its radius, µm)
// after tp years of propagation, and its inverse: the years a penetration
// takes. Both in closed form for the rate models durhost knows.
#ifndef HOST_PLUGINS_PENETRATION_H
#define HOST_PLUGINS_PENETRATION_H

#include "plugins/propagation.h"

namespace dur::host {

// P(tp) = ∫0^tp of the rate; 0 for tp <= 0. `rate` in µm/year.
double penetration(RateModel model, double rate, double years);

// The tp at which P(tp) = p: 0 for p <= 0, +inf where a rate of 0 never
// gets there. The inverse of penetration() for the constant and decaying
// models.
double years_to_penetration(RateModel model, double rate, double p);

}  // namespace dur::host

#endif
