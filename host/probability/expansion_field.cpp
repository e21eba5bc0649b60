// A field as a truncated Karhunen-Loeve expansion, sum of sqrt(lambda_k)
// xi_k phi_k over the largest eigenpairs of the cells' correlation, kept
// until they carry the asked share of its trace. Where the correlation is
// the product of one along each axis (the gaussian on a plane, any on a
// line), its eigenpairs are the products of those of each axis, two small
// eigenproblems instead of one of every cell. The truncation leaves each
// cell a little short of unit variance; each is scaled back to it, so that
// every cell keeps its input's distribution exactly and only the
// correlation between cells is approximate.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "probability/field_methods.h"
#include "probability/lapack.h"
#include "probability/normal.h"

namespace dur::host {
namespace {

// The least share of its variance the kept terms may leave a cell: below
// it the cell is not represented, and scaling it back would not mend that.
constexpr double min_cell_variance = 0.5;

// The eigenpairs of the correlation along one axis of n cells: values in
// descending order (negative rounding taken as 0) and vectors as columns,
// vectors[i * n + k] the k-th vector at cell i.
struct AxisEigen {
    std::vector<double> values;
    std::vector<double> vectors;
};

AxisEigen axis_eigen(const FieldCovariance& c, std::size_t n)
{
    std::vector<double> a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i + j * n] = field_correlation(c.kind, std::abs(static_cast<double>(i) - static_cast<double>(j)) *
                                                         c.grid.spacing,
                                             c.length);
    const int size = static_cast<int>(n);
    std::vector<double> w(n);
    int info = 0, lwork = -1;
    double query = 0.0;
    dsyev_("V", "L", &size, a.data(), &size, w.data(), &query, &lwork, &info, 1, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
    dsyev_("V", "L", &size, a.data(), &size, w.data(), work.data(), &lwork, &info, 1, 1);
    if (info != 0)
        throw std::invalid_argument("the eigenvalues of the correlation along " + std::to_string(n) +
                                    " cells did not converge");
    // LAPACK gives them ascending, the vectors column by column.
    AxisEigen e;
    e.values.resize(n);
    e.vectors.resize(n * n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t from = n - 1 - k;
        e.values[k] = std::max(w[from], 0.0);
        for (std::size_t i = 0; i < n; ++i)
            e.vectors[i * n + k] = a[i + from * n];
    }
    return e;
}

// A kept term: eigenvector `along` of the columns' axis times `across` of
// the rows', with sqrt(lambda mu).
struct Term {
    std::size_t along;
    std::size_t across;
    double scale;
};

class ExpansionDrawer final : public FieldDrawer {
public:
    ExpansionDrawer(const FieldGrid& grid, const AxisEigen& along, const AxisEigen& across,
                    const std::vector<Term>& terms, const std::vector<std::size_t>& used_along,
                    const std::vector<double>& unit)
        : grid_(grid), along_(along), across_(across), terms_(terms), used_along_(used_along), unit_(unit),
          partial_(used_along.size() * grid.rows), slot_(grid.columns, 0)
    {
        for (std::size_t s = 0; s < used_along_.size(); ++s)
            slot_[used_along_[s]] = s;
    }

    void draw(RandomStream& stream, std::size_t count, double* out) override
    {
        const std::size_t cols = grid_.columns, rows = grid_.rows, cells = grid_.cells();
        for (std::size_t k = 0; k < count; ++k) {
            // partial[s][row]: the terms of column vector used_along[s],
            // summed across the rows' vectors.
            std::fill(partial_.begin(), partial_.end(), 0.0);
            for (const Term& t : terms_) {
                const double a = t.scale * standard_normal(stream);
                double* p = &partial_[slot_[t.along] * rows];
                for (std::size_t r = 0; r < rows; ++r)
                    p[r] += a * across_.vectors[r * rows + t.across];
            }
            double* field = out + k * cells;
            for (std::size_t c = 0; c < cells; ++c) {
                const std::size_t col = c % cols, row = c / cols;
                double z = 0.0;
                for (std::size_t s = 0; s < used_along_.size(); ++s)
                    z += along_.vectors[col * cols + used_along_[s]] * partial_[s * rows + row];
                field[c] = z * unit_[c];
            }
        }
    }

private:
    const FieldGrid& grid_;
    const AxisEigen& along_;
    const AxisEigen& across_;
    const std::vector<Term>& terms_;
    const std::vector<std::size_t>& used_along_;
    const std::vector<double>& unit_;
    std::vector<double> partial_;
    std::vector<std::size_t> slot_;
};

class ExpansionField final : public FieldSampler {
public:
    explicit ExpansionField(const FieldCovariance& c) : grid_(c.grid)
    {
        plan_.method = FieldMethod::karhunen_loeve;
        along_ = axis_eigen(c, grid_.columns);
        across_ = axis_eigen(c, grid_.rows);
        // Every product, largest first; ties by position, so the order is
        // the same on every run.
        std::vector<Term> all;
        all.reserve(grid_.cells());
        for (std::size_t i = 0; i < grid_.columns; ++i)
            for (std::size_t j = 0; j < grid_.rows; ++j)
                all.push_back({i, j, along_.values[i] * across_.values[j]});
        std::stable_sort(all.begin(), all.end(), [](const Term& a, const Term& b) { return a.scale > b.scale; });
        const double trace = static_cast<double>(grid_.cells());
        double kept = 0.0;
        for (const Term& t : all) {
            if (kept >= c.kl_share * trace || t.scale <= 0.0)
                break;
            kept += t.scale;
            terms_.push_back({t.along, t.across, std::sqrt(t.scale)});
        }
        plan_.terms = terms_.size();
        plan_.kept_share = kept / trace;
        std::vector<bool> used(grid_.columns, false);
        for (const Term& t : terms_)
            used[t.along] = true;
        for (std::size_t i = 0; i < grid_.columns; ++i)
            if (used[i])
                used_along_.push_back(i);
        // Each cell's variance under the kept terms, and the factor that
        // brings it back to 1.
        unit_.assign(grid_.cells(), 0.0);
        for (const Term& t : terms_)
            for (std::size_t cell = 0; cell < grid_.cells(); ++cell) {
                const double phi = along_.vectors[cell % grid_.columns * grid_.columns + t.along] *
                                   across_.vectors[cell / grid_.columns * grid_.rows + t.across];
                unit_[cell] += t.scale * t.scale * phi * phi;
            }
        // A cell that the kept terms leave with little of its variance
        // is not represented: scaled back it would be one term's noise, or
        // 0 times infinity. Nearly independent cells (a correlation length
        // short against the cell) make every eigenvalue about 1, and a
        // truncation then drops whole cells.
        const double least = *std::min_element(unit_.begin(), unit_.end());
        if (!(least >= min_cell_variance))
            throw std::invalid_argument(
                "a truncated expansion keeping " + std::to_string(terms_.size()) + " of " +
                std::to_string(grid_.cells()) + " terms leaves a cell " +
                std::to_string(static_cast<int>(std::floor(100.0 * least))) +
                " % of its variance (the cells are nearly independent at this correlation length); draw the field "
                "another way, or keep more of the variance (kl_variance)");
        for (double& u : unit_)
            u = 1.0 / std::sqrt(u);
    }

    const FieldPlan& plan() const override { return plan_; }
    std::unique_ptr<FieldDrawer> drawer() const override
    {
        return std::make_unique<ExpansionDrawer>(grid_, along_, across_, terms_, used_along_, unit_);
    }

private:
    FieldGrid grid_;
    FieldPlan plan_;
    AxisEigen along_;
    AxisEigen across_;
    std::vector<Term> terms_;
    std::vector<std::size_t> used_along_;
    std::vector<double> unit_;
};

}  // namespace

std::unique_ptr<FieldSampler> expansion_field(const FieldCovariance& covariance)
{
    const FieldGrid& g = covariance.grid;
    if (g.columns > 1 && g.rows > 1 && covariance.kind != FieldCorrelation::gaussian)
        throw std::invalid_argument("a truncated expansion on a plane needs the gaussian correlation, which is the "
                                    "product of one along each side");
    if (std::max(g.columns, g.rows) > max_expansion_side)
        throw std::invalid_argument("a truncated expansion takes at most " + std::to_string(max_expansion_side) +
                                    " cells along a side");
    return std::make_unique<ExpansionField>(covariance);
}

}  // namespace dur::host
