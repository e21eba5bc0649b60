// A member, not a point: a deck, a wall or a beam divided into square
// cells, some of whose random inputs vary over it as random fields. Each
// realisation of the member draws the other random inputs once and every
// field cell by cell; the share of cells that have failed by each time is
// the extent of corrosion.
#ifndef HOST_STUDY_MEMBER_H
#define HOST_STUDY_MEMBER_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "probability/random_field.h"

namespace dur::host {

struct Member {
    double length = 0.0;  // m
    double width = 0.0;   // m; 0 for a line
    FieldCovariance covariance;                // the grid, the correlation and its length
    std::optional<FieldMethod> method;         // none: the first that applies
    std::vector<std::size_t> fields;           // indices into Study::random, ascending
    std::size_t realisations = 1000;
    std::vector<double> extent_thresholds{0.01, 0.05, 0.10};
    int line = 0;  // of the [member] table

    bool is_field(std::size_t random_index) const;
};

// The most cells a member may have, and the most realisations times the
// times of the grid (the counts of failed cells are kept for each).
inline constexpr std::size_t max_member_cells = std::size_t{1} << 20;
inline constexpr std::size_t max_member_counts = 25'000'000;

}  // namespace dur::host

#endif
