// The inputs' joint distribution as a Gaussian copula (Nataf): independent
// standard normals u become correlated normals z = L u, with L the lower
// Cholesky factor of the copula's correlation, and each z_i becomes the
// input x_i = F_i^-1(Phi(z_i)). FORM, SORM and importance sampling work in u.
#ifndef HOST_PROBABILITY_STANDARD_SPACE_H
#define HOST_PROBABILITY_STANDARD_SPACE_H

#include <vector>

#include "probability/cholesky.h"
#include "probability/distribution.h"

namespace dur::host {

// The input x = F^-1(Phi(z)) of the normal score z.
double input_at(const Distribution& d, double z);

class StandardSpace {
public:
    // `copula` is the correlation of the z_i (identity for independent
    // inputs); throws std::invalid_argument when it is not positive
    // definite.
    StandardSpace(std::vector<const Distribution*> marginals, const Matrix& copula);

    std::size_t size() const { return marginals_.size(); }
    const Distribution& marginal(std::size_t i) const { return *marginals_[i]; }

    // The inputs at the point u of the standard space.
    std::vector<double> to_inputs(const std::vector<double>& u) const;

private:
    std::vector<const Distribution*> marginals_;
    Matrix factor_;
};

// The mean and standard deviation of a distribution, integrated from its
// quantile function.
struct Moments {
    double mean;
    double sd;
};
Moments moments_of(const Distribution& d);

// The correlation of the copula's normals that gives two inputs the linear
// (Pearson) correlation `rho`: the root of Nataf's integral equation,
// rho = E[(Xa - ma)(Xb - mb)] / (sa sb) over the bivariate normal of
// correlation rho0. Throws std::invalid_argument when these marginals cannot
// reach `rho`.
double copula_correlation(const Distribution& a, const Distribution& b, double rho);

}  // namespace dur::host

#endif
