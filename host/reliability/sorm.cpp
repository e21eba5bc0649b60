/*
 * Corrects the first-order probability for the bending of the failure surface at the design point.
 * The Hessian of g is measured there, expressed in axes tangent to the surface and divided by the
 * gradient's length; the eigenvalues of that matrix are the principal curvatures. These and beta
 * are all the closing formulas need, so that last stage can also be called alone. The design's u,
 * gradient and beta must belong to the same point.
 */
#include "reliability/sorm.h"

#include <cmath>
#include <complex>
#include <numeric>

#include <boost/math/distributions/normal.hpp>

#include "probability/normal.h"

namespace dur::host {
namespace {

namespace bm = boost::math;

// Large enough for second differences to rise above the rounding of g,
// small against the curvature radii that matter.
constexpr double hessian_step = 1e-3;

// The complement keeps the digits that 1 - Phi(beta) would lose at a large beta.
double tail(double beta) { return bm::cdf(bm::complement(bm::normal_distribution<double>(), beta)); }

// Rows: an orthonormal basis whose last vector is `last`.
Matrix rotation_ending_with(const std::vector<double>& last)
{
    // Gram-Schmidt on the unit axes, starting from `last`, which must have length 1. For last =
    // (1, 0) the first axis leaves nothing and is skipped, and the second is kept.
    const std::size_t n = last.size();
    Matrix basis;
    basis.push_back(last);
    for (std::size_t e = 0; e < n && basis.size() < n; ++e) {
        std::vector<double> v(n, 0.0);
        v[e] = 1.0;
        for (const std::vector<double>& b : basis) {
            const double p = std::inner_product(v.begin(), v.end(), b.begin(), 0.0);
            for (std::size_t i = 0; i < n; ++i)
                v[i] -= p * b[i];
        }
        const double norm = std::sqrt(std::inner_product(v.begin(), v.end(), v.begin(), 0.0));
        // An axis that nearly lies in the span so far leaves mostly rounding, which dividing by
        // its norm would blow up.
        if (norm > 1e-8) {
            for (double& x : v)
                x /= norm;
            basis.push_back(v);
        }
    }
    // `last` led the basis so that the others were made orthogonal to it; now it moves to the end.
    Matrix r(basis.begin() + 1, basis.end());
    r.push_back(last);
    return r;
}

}  // namespace

// Each rotation zeroes one off-diagonal pair, and sweeps repeat because later rotations partly
// refill it. Only the upper triangle is tested, so `a` must be symmetric. The values come in
// diagonal order, not sorted.
std::vector<double> symmetric_eigenvalues(Matrix a)
{
    const std::size_t n = a.size();
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q)
                off += a[p][q] * a[p][q];
        if (off < 1e-30)
            break;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) {
                // Nothing to rotate, and theta would divide by zero.
                if (a[p][q] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // The smaller root of t^2 + 2 theta t - 1 = 0, a turn of at most 45 degrees. For
                // rows (2, 1) and (1, 2), theta = 0 and t = 1, and the diagonal becomes 1 and 3.
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                // The rows must turn as the columns did, or the eigenvalues would change.
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
            }
    }
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = a[i][i];
    return values;
}

SormResult sorm_from_curvatures(double beta, const std::vector<double>& kappa)
{
    SormResult r;
    r.curvatures = kappa;
    double breitung = 1.0, hohenbichler = 1.0, next = 1.0;
    std::complex<double> shifted = 1.0;
    // This ratio lies above beta, about 3.28 at beta = 3, so a negative curvature can rule out
    // Hohenbichler's factor while Breitung's still holds.
    const double psi = normal_density(beta) / tail(beta);
    for (double k : kappa) {
        // For beta = 3 and k = 0.1 the factor is 1 / sqrt(1.3), about 0.877. A negative argument
        // makes the product NaN, which the range test below turns down.
        breitung *= 1.0 / std::sqrt(1.0 + beta * k);
        hohenbichler *= 1.0 / std::sqrt(1.0 + psi * k);
        next *= 1.0 / std::sqrt(1.0 + (beta + 1.0) * k);
        // The product stays complex until the end: the real part of a product is not the product
        // of real parts.
        shifted *= 1.0 / std::sqrt(std::complex<double>(1.0 + beta * k, k));
    }
    const double first = tail(beta);
    const double common = beta * first - normal_density(beta);
    r.pf_breitung = first * breitung;
    r.pf_hohenbichler = first * hohenbichler;
    // Without curvature all the products are 1, the corrections vanish and tail(beta) remains.
    r.pf_tvedt = first * breitung + common * (breitung - next) + (beta + 1.0) * common * (breitung - shifted.real());
    // Outside their domain the formulas give no probability: none is given.
    for (double* pf : {&r.pf_breitung, &r.pf_hohenbichler, &r.pf_tvedt})
        if (!(beta > 0.0 && *pf >= 0.0 && *pf <= 1.0))
            *pf = std::nan("");
    r.beta_breitung = std::isnan(r.pf_breitung) ? std::nan("") : reliability_index(r.pf_breitung);
    r.beta_hohenbichler = std::isnan(r.pf_hohenbichler) ? std::nan("") : reliability_index(r.pf_hohenbichler);
    r.beta_tvedt = std::isnan(r.pf_tvedt) ? std::nan("") : reliability_index(r.pf_tvedt);
    return r;
}

SormResult sorm(LimitState& g, const FormResult& design)
{
    // The differences below cost 1 + 2 n^2 calls, 19 for three inputs.
    const std::uint64_t calls_before = g.calls();
    const std::size_t n = design.u.size();
    const std::vector<double>& u = design.u;
    // Second differences of g at the design point.
    Matrix hessian(n, std::vector<double>(n, 0.0));
    const double g0 = g.at(u);
    std::vector<double> v = u;
    auto at = [&](std::size_t i, double di, std::size_t j, double dj) {
        // Starting again from u keeps shifts from adding up; with i = j and dj = 0 only one shift
        // applies.
        v = u;
        v[i] += di;
        v[j] += dj;
        return g.at(v);
    };
    const double h = hessian_step;
    for (std::size_t i = 0; i < n; ++i) {
        hessian[i][i] = (at(i, h, i, 0.0) - 2.0 * g0 + at(i, -h, i, 0.0)) / (h * h);
        for (std::size_t j = i + 1; j < n; ++j)
            hessian[i][j] = hessian[j][i] =
                (at(i, h, j, h) - at(i, h, j, -h) - at(i, -h, j, h) + at(i, -h, j, -h)) / (4.0 * h * h);
    }
    const double norm = std::sqrt(std::inner_product(design.gradient.begin(), design.gradient.end(),
                                                     design.gradient.begin(), 0.0));
    // The last axis along the outward normal -grad g / |grad g|.
    std::vector<double> normal(n);
    // The gradient must not be zero, as its length divides here and in the curvatures.
    for (std::size_t i = 0; i < n; ++i)
        normal[i] = -design.gradient[i] / norm;
    const Matrix r = rotation_ending_with(normal);
    // Only the n - 1 tangent rows of r are used, and any orthonormal choice of them gives the same
    // eigenvalues. n must be at least 1; a single input leaves no curvatures.
    Matrix a(n - 1, std::vector<double>(n - 1, 0.0));
    for (std::size_t p = 0; p + 1 < n; ++p)
        for (std::size_t q = 0; q + 1 < n; ++q) {
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    sum += r[p][i] * hessian[i][j] * r[q][j];
            // For g = 3 - u2 + 0.1 u1^2 at (0, 3), the second derivative 0.2 over a gradient of
            // length 1 gives a curvature of 0.2.
            a[p][q] = sum / norm;
        }
    SormResult result = sorm_from_curvatures(design.beta, symmetric_eigenvalues(a));
    result.calls = g.calls() - calls_before;
    return result;
}

}  // namespace dur::host
