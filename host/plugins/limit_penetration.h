// The penetration (µm) at which each limit is reached, and the section it
// leaves: the residual area of a bar and the residual moment capacity of a
// singly reinforced rectangular section.
#ifndef HOST_PLUGINS_LIMIT_PENETRATION_H
#define HOST_PLUGINS_LIMIT_PENETRATION_H

#include "plugins/propagation.h"

namespace dur::host {

// The penetration that cracks the cover, P0 = 7.53 + 9.32 cover/bar µm
// (Alonso, Andrade, Rodriguez and Diez 1998), cover and bar in mm.
double cracking_penetration(double cover_mm, double bar_mm);

// The crack width once the cover has cracked: w = 0.05 + slope (P - P0)
// mm, and 0 before.
double crack_width(double p, double p0, double crack_slope);

// π (bar/2 - R P)² in mm²: a pit through the bar leaves 0, never less.
double residual_bar_area(double bar_mm, double pitting, double p_um);

// M_R = As fy (d - As fy / (1.7 fc b)) in kN·m, As in mm², fy and fc in
// MPa, d and b in mm.
double moment_capacity(double steel_area, double fy, double eff_depth, double fc, double width);

// The penetration at which `limit` is reached, from the stage's inputs and
// the cracking penetration p0: 0 at depassivation, -inf where the limit
// holds before any corrosion (a section that does not carry its load
// intact), +inf where no penetration reaches it. The inputs are admissible
// (the model checks them first).
double penetration_at_limit(Limit limit, const StageValues& x, double p0);

}  // namespace dur::host

#endif
