// An element's line of the network table, read back from its summary.json:
// the same figures whether the element ran here or on a cluster.
#ifndef HOST_NETWORK_ELEMENT_ROW_H
#define HOST_NETWORK_ELEMENT_ROW_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "study/element_table.h"

namespace dur::host {

// Pf at a time, and the index it gives.
struct PfAt {
    double pf = 0.0;
    double beta = 0.0;
};

// Pf(t) of an element on its study's grid.
struct ElementCurve {
    std::vector<double> t;
    std::vector<double> pf;
    // Pf at `t`, linear between the grid's times.
    PfAt at(double t) const;
};

struct ElementRow {
    const Element* element = nullptr;
    bool updated = false;  // its figures are updated by its evidence
    // Updated where the element has evidence that leaves enough samples,
    // else the prior's.
    PfAt today, end_of_life;
    std::optional<double> crossing;  // age at which beta first falls below the target
    std::optional<double> residual;  // years from today until then
    // The prior's, beside updated figures.
    std::optional<PfAt> today_prior, end_of_life_prior;
    std::optional<double> crossing_prior;
    std::optional<double> extent_today, extent_end_of_life;  // mean extent, with a member
    std::string warning;  // why updated figures are withheld
};

// Also gives the curve that the row's figures come from, which the caller
// keeps no longer than it needs. Throws RunError naming the file when
// summary.json is missing or is not one that durhost wrote.
ElementRow read_element_row(const std::filesystem::path& folder, const std::filesystem::path& shown,
                            const Element& element, ElementCurve& curve);

}  // namespace dur::host

#endif
