// A field as a block of a periodic field on a larger grid (Dietrich and
// Newsam 1997, SIAM J. Sci. Comput. 18, 1088-1107): the correlation,
// wrapped around a grid of at least twice the member's sides, is a
// circulant matrix whose eigenvalues are its discrete Fourier transform.
// Where none is negative, y = F(sqrt(lambda / M) xi) with xi complex
// standard normal gives two independent fields at once, its real and its
// imaginary part, each exact on the member. Negative eigenvalues are met by
// doubling the periodic grid until none is left.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <fftw3.h>

#include "probability/field_methods.h"
#include "probability/normal.h"

namespace dur::host {
namespace {

// Eigenvalues below this share of the largest are rounding, not a sign
// that the embedding fails; they are taken as 0.
constexpr double eigenvalue_tolerance = 1e-9;

// fftw_malloc'ed complex numbers, aligned as the plans expect.
class ComplexBuffer {
public:
    explicit ComplexBuffer(std::size_t n) : data_(fftw_alloc_complex(n))
    {
        if (data_ == nullptr)
            throw std::bad_alloc();
    }
    ~ComplexBuffer() { fftw_free(data_); }
    ComplexBuffer(const ComplexBuffer&) = delete;
    ComplexBuffer& operator=(const ComplexBuffer&) = delete;
    fftw_complex* get() const { return data_; }

private:
    fftw_complex* data_;
};

// The smallest n' >= n whose only prime factors are 2, 3, 5 and 7: the
// sizes FFTW transforms fastest.
std::size_t smooth_size(std::size_t n)
{
    for (std::size_t m = std::max<std::size_t>(n, 1);; ++m) {
        std::size_t r = m;
        for (const std::size_t p : {std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{7}})
            while (r % p == 0)
                r /= p;
        if (r == 1)
            return m;
    }
}

// The periodic grid's side for a member side of n cells: the distances
// 0 .. n - 1 each way, so at least 2 (n - 1).
std::size_t embedding_side(std::size_t n) { return n == 1 ? 1 : smooth_size(2 * (n - 1)); }

class CirculantDrawer final : public FieldDrawer {
public:
    CirculantDrawer(const fftw_plan& plan, const std::vector<double>& root, const FieldGrid& grid,
                    std::size_t embedding_columns)
        : plan_(plan), root_(root), grid_(grid), embedding_columns_(embedding_columns), in_(root.size()),
          out_(root.size())
    {
    }

    void draw(RandomStream& stream, std::size_t count, double* out) override
    {
        const std::size_t cells = grid_.cells();
        for (std::size_t k = 0; k < count; k += 2) {
            fftw_complex* in = in_.get();
            for (std::size_t p = 0; p < root_.size(); ++p) {
                const double re = standard_normal(stream);
                const double im = standard_normal(stream);
                in[p][0] = root_[p] * re;
                in[p][1] = root_[p] * im;
            }
            fftw_execute_dft(plan_, in, out_.get());
            const fftw_complex* y = out_.get();
            for (std::size_t c = 0; c < cells; ++c) {
                const std::size_t p = c / grid_.columns * embedding_columns_ + c % grid_.columns;
                out[k * cells + c] = y[p][0];
                if (k + 1 < count)
                    out[(k + 1) * cells + c] = y[p][1];
            }
        }
    }

private:
    const fftw_plan& plan_;
    const std::vector<double>& root_;
    const FieldGrid& grid_;
    std::size_t embedding_columns_;
    ComplexBuffer in_;
    ComplexBuffer out_;
};

class CirculantField final : public FieldSampler {
public:
    // Throws std::invalid_argument where no periodic grid within
    // max_embedding_points has nonnegative eigenvalues.
    explicit CirculantField(const FieldCovariance& c) : grid_(c.grid)
    {
        plan_.method = FieldMethod::circulant;
        std::size_t columns = embedding_side(c.grid.columns);
        std::size_t rows = embedding_side(c.grid.rows);
        while (columns * rows <= max_embedding_points) {
            if (embed(c, columns, rows))
                return;
            columns = c.grid.columns == 1 ? 1 : columns * 2;
            rows = c.grid.rows == 1 ? 1 : rows * 2;
        }
        throw std::invalid_argument("the circulant embedding of this correlation has negative eigenvalues on every "
                                    "periodic grid of at most " +
                                    std::to_string(max_embedding_points) + " points");
    }
    ~CirculantField() override
    {
        if (fft_ != nullptr)
            fftw_destroy_plan(fft_);
    }
    CirculantField(const CirculantField&) = delete;
    CirculantField& operator=(const CirculantField&) = delete;

    const FieldPlan& plan() const override { return plan_; }
    std::unique_ptr<FieldDrawer> drawer() const override
    {
        return std::make_unique<CirculantDrawer>(fft_, root_, grid_, plan_.embedding_columns);
    }

private:
    // The eigenvalues on a periodic grid of columns x rows; keeps the plan
    // and sqrt(lambda / M) where none is negative.
    bool embed(const FieldCovariance& c, std::size_t columns, std::size_t rows)
    {
        const std::size_t points = columns * rows;
        ComplexBuffer base(points), eigen(points);
        for (std::size_t j = 0; j < rows; ++j)
            for (std::size_t i = 0; i < columns; ++i) {
                const double dx = static_cast<double>(std::min(i, columns - i)) * c.grid.spacing;
                const double dy = static_cast<double>(std::min(j, rows - j)) * c.grid.spacing;
                base.get()[j * columns + i][0] = field_correlation(c.kind, std::sqrt(dx * dx + dy * dy), c.length);
                base.get()[j * columns + i][1] = 0.0;
            }
        // FFTW_ESTIMATE: a plan chosen by rules, not by timing, so that the
        // same sizes always give the same arithmetic and the same bits.
        fftw_plan fft = fftw_plan_dft_2d(static_cast<int>(rows), static_cast<int>(columns), base.get(), eigen.get(),
                                         FFTW_FORWARD, FFTW_ESTIMATE);
        if (fft == nullptr)
            throw std::bad_alloc();
        fftw_execute(fft);
        double largest = 0.0, smallest = 0.0;
        for (std::size_t p = 0; p < points; ++p) {
            largest = std::max(largest, eigen.get()[p][0]);
            smallest = std::min(smallest, eigen.get()[p][0]);
        }
        if (smallest < -eigenvalue_tolerance * largest) {
            fftw_destroy_plan(fft);
            return false;
        }
        root_.resize(points);
        for (std::size_t p = 0; p < points; ++p)
            root_[p] = std::sqrt(std::max(eigen.get()[p][0], 0.0) / static_cast<double>(points));
        fft_ = fft;
        plan_.embedding_columns = columns;
        plan_.embedding_rows = rows;
        return true;
    }

    FieldGrid grid_;
    FieldPlan plan_;
    std::vector<double> root_;
    fftw_plan fft_ = nullptr;
};

}  // namespace

std::unique_ptr<FieldSampler> circulant_field(const FieldCovariance& covariance)
{
    return std::make_unique<CirculantField>(covariance);
}

}  // namespace dur::host
