#include "probability/standard_space.h"

#include <cmath>
#include <stdexcept>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/tools/roots.hpp>

#include "probability/normal.h"
#include "probability/random_stream.h"

namespace dur::host {
namespace {

namespace bm = boost::math;

// Gauss-Legendre over [-z_reach, z_reach]: the normal weight beyond is below
// 1e-15 of the whole.
constexpr double z_reach = 8.5;
constexpr unsigned quadrature_points = 64;
using Quadrature = bm::quadrature::gauss<double, quadrature_points>;

}  // namespace

// Above the median through the upper tail's probability Phi(-z): Phi(z)
// itself rounds to 1 beyond z of about 8.3 and has lost most of its digits
// well before, which leaves FORM a flat or stepped limit state to search
// where the design point lies far out.
double input_at(const Distribution& d, double z)
{
    static const bm::normal_distribution<double> standard;
    if (z > 0.0)
        return d.quantile_above(std::max(bm::cdf(standard, -z), 1e-300));
    return d.quantile(std::max(bm::cdf(standard, z), 1e-300));
}

StandardSpace::StandardSpace(std::vector<const Distribution*> marginals, const Matrix& copula)
    : marginals_(std::move(marginals))
{
    if (!cholesky(copula, factor_))
        throw std::invalid_argument("the correlations do not form a positive definite matrix");
}

std::vector<double> StandardSpace::to_inputs(const std::vector<double>& u) const
{
    std::vector<double> x(u.size());
    for (std::size_t i = 0; i < u.size(); ++i) {
        double z = 0.0;
        for (std::size_t k = 0; k <= i; ++k)
            z += factor_[i][k] * u[k];
        x[i] = input_at(*marginals_[i], z);
    }
    return x;
}

Moments moments_of(const Distribution& d)
{
    const double mean =
        Quadrature::integrate([&](double z) { return input_at(d, z) * normal_density(z); }, -z_reach, z_reach);
    const double variance = Quadrature::integrate(
        [&](double z) {
            const double e = input_at(d, z) - mean;
            return e * e * normal_density(z);
        },
        -z_reach, z_reach);
    return {mean, std::sqrt(variance)};
}

double copula_correlation(const Distribution& a, const Distribution& b, double rho)
{
    // Two normals are their own normal scores: the copula's correlation is
    // the variables' (Liu and Der Kiureghian 1986), to any strength.
    if (a.kind() == "normal" && b.kind() == "normal")
        return rho;
    const Moments ma = moments_of(a), mb = moments_of(b);
    // Z_b = rho0 Z_a + sqrt(1 - rho0^2) W with Z_a, W independent: a smooth
    // integrand however strong the correlation.
    auto pearson = [&](double rho0) {
        const double s = std::sqrt(1.0 - rho0 * rho0);
        return Quadrature::integrate(
                   [&](double za) {
                       const double xa = (input_at(a, za) - ma.mean) / ma.sd;
                       const double inner = Quadrature::integrate(
                           [&](double w) {
                               return (input_at(b, rho0 * za + s * w) - mb.mean) / mb.sd * normal_density(w);
                           },
                           -z_reach, z_reach);
                       return xa * inner * normal_density(za);
                   },
                   -z_reach, z_reach) -
               rho;
    };
    constexpr double reach = 0.9999;
    const double low = pearson(-reach), high = pearson(reach);
    if (!(low <= 0.0 && high >= 0.0))
        throw std::invalid_argument("a pearson correlation of " + std::to_string(rho) +
                                    " is out of reach of these two distributions (they reach " +
                                    std::to_string(low + rho) + " to " + std::to_string(high + rho) + ")");
    bm::tools::eps_tolerance<double> tolerance(40);
    std::uintmax_t iterations = 100;
    const auto [r0, r1] = bm::tools::toms748_solve(pearson, -reach, reach, low, high, tolerance, iterations);
    return 0.5 * (r0 + r1);
}

}  // namespace dur::host
