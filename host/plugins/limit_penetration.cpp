#include "plugins/limit_penetration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dur::host {
namespace {

// Alonso, Andrade, Rodriguez and Diez (1998), Materials and Structures 31:
// the radius loss that cracks the cover, fitted to accelerated tests.
constexpr double alonso_constant = 7.53;  // µm
constexpr double alonso_slope = 9.32;     // µm per unit of cover/bar

// DuraCrete (2000): the width of the first visible crack, mm.
constexpr double first_crack_width = 0.05;

// The rectangular stress block of a singly reinforced section: the depth
// of compression is As fy / (0.85 fc b), its lever arm d - half of it.
constexpr double block_factor = 1.7;

constexpr double um_per_mm = 1000.0;
constexpr double newton_mm_per_kilonewton_m = 1.0e6;
constexpr double infinity = std::numeric_limits<double>::infinity();

double value(const StageValues& x, StageInput input) { return x[static_cast<std::size_t>(input)]; }

// The penetration that leaves a bar of diameter `bar` the radius r: the
// deepest loss is R times the mean.
double penetration_to_radius(double bar, double pitting, double r)
{
    return um_per_mm * (bar / 2.0 - r) / pitting;
}

// Flexure: the steel area at which M_R falls to m_e, the smaller root of
// k A² - fy d A + M = 0 with k = fy² / (1.7 fc b), written without the
// cancellation of the usual form.
double flexure_penetration(const StageValues& x)
{
    using enum StageInput;
    const double bar_d = value(x, bar), R = value(x, pitting), n = value(x, n_bars);
    const double f_y = value(x, fy), d = value(x, eff_depth), f_c = value(x, fc), b = value(x, width);
    const double moment = value(x, m_e) * newton_mm_per_kilonewton_m;
    const double intact = n * residual_bar_area(bar_d, R, 0.0);
    if (moment < 0.0)
        return infinity;  // even no steel carries it
    if (moment_capacity(intact, f_y, d, f_c, b) * newton_mm_per_kilonewton_m <= moment)
        return -infinity;
    const double fyd = f_y * d;
    const double k = f_y * f_y / (block_factor * f_c * b);
    const double root = std::sqrt(fyd * fyd - 4.0 * k * moment);  // real: the intact section carries it
    const double area = 2.0 * moment / (fyd + root);
    return penetration_to_radius(bar_d, R, std::sqrt(area / n / M_PI));
}

}  // namespace

double cracking_penetration(double cover_mm, double bar_mm)
{
    return alonso_constant + alonso_slope * cover_mm / bar_mm;
}

double crack_width(double p, double p0, double crack_slope)
{
    return p >= p0 ? first_crack_width + crack_slope * (p - p0) : 0.0;
}

double residual_bar_area(double bar_mm, double pitting, double p_um)
{
    const double r = std::max(0.0, bar_mm / 2.0 - pitting * p_um / um_per_mm);
    return M_PI * r * r;
}

double moment_capacity(double steel_area, double fy, double eff_depth, double fc, double width)
{
    const double force = steel_area * fy;
    return force * (eff_depth - force / (block_factor * fc * width)) / newton_mm_per_kilonewton_m;
}

double penetration_at_limit(Limit limit, const StageValues& x, double cracks_at)
{
    using enum StageInput;
    switch (limit) {
    case Limit::depassivation:
        return 0.0;
    case Limit::cracking:
        return cracks_at;
    case Limit::crack_width:
        return cracks_at + std::max(0.0, (value(x, w_lim) - first_crack_width) / value(x, crack_slope));
    case Limit::section_loss:
        return penetration_to_radius(value(x, bar), value(x, pitting),
                                     value(x, bar) / 2.0 * std::sqrt(1.0 - value(x, loss_limit)));
    case Limit::flexure:
        return flexure_penetration(x);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace dur::host
