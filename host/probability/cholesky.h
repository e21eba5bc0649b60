// The small dense matrices of correlations: a lower Cholesky factor and the
// inverse of a lower triangular matrix.
#ifndef HOST_PROBABILITY_CHOLESKY_H
#define HOST_PROBABILITY_CHOLESKY_H

#include <vector>

namespace dur::host {

using Matrix = std::vector<std::vector<double>>;  // row-major, inputs x inputs

// Lower Cholesky factor of a symmetric matrix; false if it is not
// positive definite.
bool cholesky(const Matrix& a, Matrix& l);

// Inverse of a lower triangular matrix.
Matrix lower_inverse(const Matrix& l);

}  // namespace dur::host

#endif
