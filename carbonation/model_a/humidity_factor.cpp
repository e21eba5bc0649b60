/*
 * Falls linearly with humidity: RH 65 gives 0.35, while 120 is clamped and gives 0.
 */
#include "model_a.h"

namespace dur::carbonation::model_a {
namespace {

constexpr double rh_bound = 100.0;
constexpr double percent = 0.01;

}  // namespace

double humidity_factor(double RH) noexcept
{
    // NaN compares false here, so it passes through to the result.
    const double clamped = RH > rh_bound ? rh_bound : RH;
    return 1.0 - clamped * percent;
}

}  // namespace dur::carbonation::model_a
