// A field as L xi, with L the lower Cholesky factor of the cells'
// correlation and xi independent standard normals: exact for any grid and
// correlation, at n^2 / 2 products a field and n^2 / 2 numbers kept.
#include <stdexcept>
#include <string>
#include <vector>

#include "probability/field_methods.h"
#include "probability/lapack.h"
#include "probability/normal.h"

namespace dur::host {
namespace {

// Refers to the sampler's factor without copying it, so the CholeskyField must outlive its
// drawers. The normals in xi_ are each drawer's own.
class CholeskyDrawer final : public FieldDrawer {
public:
    CholeskyDrawer(const std::vector<double>& factor, std::size_t cells) : factor_(factor), xi_(cells) {}

    // Needs room for count times n numbers in out; field k starts at k * n.
    void draw(RandomStream& stream, std::size_t count, double* out) override
    {
        const std::size_t n = xi_.size();
        for (std::size_t k = 0; k < count; ++k) {
            for (double& x : xi_)
                x = standard_normal(stream);
            const double* row = factor_.data();
            for (std::size_t i = 0; i < n; ++i) {
                double z = 0.0;
                for (std::size_t j = 0; j <= i; ++j)
                    z += row[j] * xi_[j];
                out[k * n + i] = z;
                // Row i holds i + 1 numbers, so the rows start at 0, 1, 3, 6 and so on.
                row += i + 1;
            }
        }
    }

private:
    const std::vector<double>& factor_;
    std::vector<double> xi_;
};

class CholeskyField final : public FieldSampler {
public:
    explicit CholeskyField(const FieldCovariance& c) : cells_(c.grid.cells())
    {
        plan_.method = FieldMethod::cholesky;
        const int n = static_cast<int>(cells_);
        std::vector<double> a(cells_ * cells_);
        // Filled column by column, as LAPACK expects: entry (i, j) is at i + j * n.
        for (std::size_t i = 0; i < cells_; ++i)
            for (std::size_t j = 0; j < cells_; ++j)
                a[i + j * cells_] = field_correlation(c.kind, c.grid.distance(i, j), c.length);
        int info = 0;
        // "L" has the lower triangle overwritten by the factor; the upper one keeps the
        // correlations and is not read again. The final 1 is the length of the character argument.
        dpotrf_("L", &n, a.data(), &n, &info, 1);
        if (info != 0)
            throw std::invalid_argument("the correlation of the " + std::to_string(cells_) +
                                        " cells is too near singular for a Cholesky factor");
        // Row by row, the lower triangle only: row i holds i + 1 numbers.
        factor_.reserve(cells_ * (cells_ + 1) / 2);
        // Three cells give six numbers in the order (0,0), (1,0), (1,1), (2,0), (2,1), (2,2), the
        // order in which draw() walks them.
        for (std::size_t i = 0; i < cells_; ++i)
            for (std::size_t j = 0; j <= i; ++j)
                factor_.push_back(a[i + j * cells_]);
    }

    const FieldPlan& plan() const override { return plan_; }
    std::unique_ptr<FieldDrawer> drawer() const override
    {
        return std::make_unique<CholeskyDrawer>(factor_, cells_);
    }

private:
    std::size_t cells_;
    FieldPlan plan_;
    std::vector<double> factor_;
};

}  // namespace

std::unique_ptr<FieldSampler> cholesky_field(const FieldCovariance& covariance)
{
    // Checked before the constructor runs, because that allocates the full square of the cell
    // count.
    if (covariance.grid.cells() > max_cholesky_cells)
        throw std::invalid_argument("a Cholesky factor takes at most " + std::to_string(max_cholesky_cells) +
                                    " cells");
    return std::make_unique<CholeskyField>(covariance);
}

}  // namespace dur::host
