#include "plugins/penetration.h"

#include <cmath>
#include <limits>

namespace dur::host {
namespace {

// Vu and Stewart (2000), Structural Safety 22: the corrosion current falls
// after the first year of propagation as i(tp) = 0.85 i(1) tp^-0.29. Its
// integral from 1 to tp is 0.85 (tp^0.71 - 1) / 0.71.
constexpr double decay_factor = 0.85;
constexpr double decay_exponent = -0.29;
constexpr double integral_exponent = 1.0 + decay_exponent;
constexpr double first_year = 1.0;

}  // namespace

double penetration(RateModel model, double rate, double years)
{
    if (!(years > 0.0))
        return std::isnan(years) ? years : 0.0;
    if (model == RateModel::decaying && years > first_year)
        return rate * (first_year + decay_factor / integral_exponent * (std::pow(years, integral_exponent) - 1.0));
    return rate * years;
}

double years_to_penetration(RateModel model, double rate, double p)
{
    if (!(p > 0.0))
        return std::isnan(p) ? p : 0.0;
    if (!(rate > 0.0))
        return std::isnan(rate) ? rate : std::numeric_limits<double>::infinity();
    const double share = p / rate;  // the years at the first year's rate
    if (model != RateModel::decaying || share <= first_year)
        return share;
    return std::pow(1.0 + (share - first_year) * integral_exponent / decay_factor, 1.0 / integral_exponent);
}

}  // namespace dur::host
