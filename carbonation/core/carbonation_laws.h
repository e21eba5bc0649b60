// The square-root-of-time law and its inverse, common to both models; a model
// supplies the humidity factor that its depth coefficient K carries.
#ifndef CARBONATION_LAWS_H
#define CARBONATION_LAWS_H

#include "mix_quantities.h"
#include "working_values.h"

namespace dur::carbonation {

// K = (N / D) h, with h the model's humidity factor.
double depth_coefficient(const MixQuantities& mq, double h) noexcept;

// x = (K sqrt(((V co2) t) k)) m
double carbonation_depth(double K, const MixQuantities& mq, const WorkingValues& v) noexcept;

// ti = (pow(cover / K, 2) m) / B, B = (V co2) k; K and B equal to zero or
// NaN become 1e-6.
double initiation_time(double K, const MixQuantities& mq, const WorkingValues& v) noexcept;

// A model's humidity factor of the working relative humidity.
using HumidityFactor = double (*)(double RH) noexcept;

// One call of a model, from the sanitised host vector: working values, mix
// quantities, K with the model's humidity factor, then the law.
template <HumidityFactor humidity_factor>
double depth_of(const double* inputs) noexcept
{
    const WorkingValues v = read_working_values(inputs);
    const MixQuantities mq = mix_quantities(v);
    return carbonation_depth(depth_coefficient(mq, humidity_factor(v.RH)), mq, v);
}

template <HumidityFactor humidity_factor>
double initiation_time_of(const double* inputs) noexcept
{
    const WorkingValues v = read_working_values(inputs);
    const MixQuantities mq = mix_quantities(v);
    return initiation_time(depth_coefficient(mq, humidity_factor(v.RH)), mq, v);
}

}  // namespace dur::carbonation

#endif
