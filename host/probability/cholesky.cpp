/*
 * Factors a symmetric matrix and inverts a triangular one, both row by row, so that each entry
 * needs only entries already computed. Only the lower triangle of the input is read.
 */
#include "probability/cholesky.h"

#include <cmath>

namespace dur::host {

// Lower Cholesky factor of a symmetric matrix; false if not positive definite.
bool cholesky(const Matrix& a, Matrix& l)
{
    const std::size_t n = a.size();
    l.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = a[i][j];
            for (std::size_t k = 0; k < j; ++k)
                sum -= l[i][k] * l[j][k];
            if (i == j) {
                // Negated so that a NaN pivot fails too. Two inputs with correlation 1 leave 1 - 1
                // = 0 for the second pivot and return false, with l only partly filled.
                if (!(sum > 1e-12))
                    return false;
                l[i][i] = std::sqrt(sum);
            } else {
                l[i][j] = sum / l[j][j];
            }
        }
    }
    return true;
}

// Inverse of a lower triangular matrix.
Matrix lower_inverse(const Matrix& l)
{
    const std::size_t n = l.size();
    Matrix inv(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        inv[i][i] = 1.0 / l[i][i];
        for (std::size_t j = 0; j < i; ++j) {
            double sum = 0.0;
            for (std::size_t k = j; k < i; ++k)
                sum -= l[i][k] * inv[k][j];
            inv[i][j] = sum / l[i][i];
        }
    }
    return inv;
}

}  // namespace dur::host
