// The network's results from its elements' folders: network.csv (one row
// per element, earliest to reach the target first), count_by_year.csv,
// network.json, the plots, report.html and results.xlsx. The elements are
// read one at a time; only the table of rows is held.
#ifndef HOST_NETWORK_NETWORK_COLLECT_H
#define HOST_NETWORK_NETWORK_COLLECT_H

#include <filesystem>
#include <string>
#include <vector>

#include "network/crossing_count.h"
#include "network/element_row.h"
#include "network/network_inputs.h"
#include "report/run_identity.h"

namespace dur::host {

struct NetworkResults {
    std::vector<ElementRow> rows;  // earliest to reach the target first
    std::vector<CountAtYear> counts;
    std::string plots;  // what the user should be told of the plots
};

// Reads every element from `folder` (each must be done) and writes the
// network's files into `out`. `shown` is `folder` as the user named it.
// Throws RunError naming an element that is missing.
NetworkResults collect_network(const NetworkInputs& inputs, const std::filesystem::path& folder,
                               const std::filesystem::path& shown, const std::filesystem::path& out,
                               const RunIdentity& identity);

// The files that collect_network may write, for a caller that moves them
// (the images only where gnuplot drew them).
std::vector<std::string> network_files();

}  // namespace dur::host

#endif
