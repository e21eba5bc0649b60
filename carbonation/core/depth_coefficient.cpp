/*
 * Combines the mix ratio and a model's humidity factor into the K both laws take.
 */
#include "carbonation_laws.h"

namespace dur::carbonation {

double depth_coefficient(const MixQuantities& mq, double h) noexcept
{
    return (mq.N / mq.D) * h;
}

}  // namespace dur::carbonation
