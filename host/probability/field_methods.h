// The three ways of drawing a random field, each on its own: the choice
// between them is random_field.cpp's. Each throws std::invalid_argument
// with the reason where it does not apply to the covariance.
#ifndef HOST_PROBABILITY_FIELD_METHODS_H
#define HOST_PROBABILITY_FIELD_METHODS_H

#include <memory>

#include "probability/random_field.h"

namespace dur::host {

std::unique_ptr<FieldSampler> cholesky_field(const FieldCovariance& covariance);
std::unique_ptr<FieldSampler> circulant_field(const FieldCovariance& covariance);
std::unique_ptr<FieldSampler> expansion_field(const FieldCovariance& covariance);

}  // namespace dur::host

#endif
