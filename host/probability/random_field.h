// Standard Gaussian random fields on a member's grid of square cells: zero
// mean, unit variance, and between two cells the correlation of the
// distance between their centres. Three ways to draw them, each exact
// where it applies: the Cholesky factor of the cells' correlation, the
// circulant embedding of the grid (Dietrich and Newsam 1997), and a
// Karhunen-Loeve expansion truncated to a share of the variance, for a
// correlation that separates along the grid's axes.
#ifndef HOST_PROBABILITY_RANDOM_FIELD_H
#define HOST_PROBABILITY_RANDOM_FIELD_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "probability/random_stream.h"

namespace dur::host {

enum class FieldCorrelation {
    exponential,  // exp(-d / l)
    gaussian,     // exp(-(d / l)^2), the squared exponential
};

const char* field_correlation_name(FieldCorrelation kind);
std::optional<FieldCorrelation> find_field_correlation(std::string_view name);
double field_correlation(FieldCorrelation kind, double distance, double length);

// The cells of a member: `columns` along its length, `rows` across its
// width (1 for a line), each a square of side `spacing`. Cell c lies in
// column c % columns and row c / columns.
struct FieldGrid {
    std::size_t columns = 1;
    std::size_t rows = 1;
    double spacing = 1.0;
    std::size_t cells() const { return columns * rows; }
    double distance(std::size_t a, std::size_t b) const;
};

enum class FieldMethod { cholesky, circulant, karhunen_loeve };
const char* field_method_name(FieldMethod method);
std::optional<FieldMethod> find_field_method(std::string_view name);
// "\"cholesky\", \"circulant\" or \"kl\""
std::string field_method_list();

// What a member's fields are drawn with.
struct FieldCovariance {
    FieldGrid grid;
    FieldCorrelation kind = FieldCorrelation::exponential;
    double length = 1.0;
    double kl_share = 0.99;  // of the variance, where the expansion is truncated
};

// What the drawing kept, for the report.
struct FieldPlan {
    FieldMethod method = FieldMethod::cholesky;
    // Circulant embedding: the size of the periodic grid.
    std::size_t embedding_columns = 0;
    std::size_t embedding_rows = 0;
    // Karhunen-Loeve: the terms kept and the share of the variance they
    // carry, before each cell is scaled back to unit variance.
    std::size_t terms = 0;
    double kept_share = 1.0;
};

// One thread's means of drawing: its own buffers.
class FieldDrawer {
public:
    virtual ~FieldDrawer() = default;
    // `count` independent fields, field k at out[k * cells, (k + 1) * cells),
    // from the stream's next draws.
    virtual void draw(RandomStream& stream, std::size_t count, double* out) = 0;
};

class FieldSampler {
public:
    virtual ~FieldSampler() = default;
    virtual const FieldPlan& plan() const = 0;
    virtual std::unique_ptr<FieldDrawer> drawer() const = 0;
};

// The largest member each method draws: the Cholesky factor's cells, and
// the points of a circulant embedding.
inline constexpr std::size_t max_cholesky_cells = 2048;
inline constexpr std::size_t max_embedding_points = std::size_t{1} << 22;
// The largest side of a separable expansion: an eigenproblem of that size.
inline constexpr std::size_t max_expansion_side = 2048;

// The sampler for `method`, or when none is asked for the first that
// applies: the Cholesky factor while it fits, else the circulant embedding
// where it is nonnegative definite, else the truncated expansion. Throws
// std::invalid_argument saying what would fit where none applies.
std::unique_ptr<FieldSampler> make_field_sampler(const FieldCovariance& covariance, std::optional<FieldMethod> method);

}  // namespace dur::host

#endif
