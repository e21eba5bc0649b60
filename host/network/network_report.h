// The network's plots, report.html and results.xlsx.
#ifndef HOST_NETWORK_NETWORK_REPORT_H
#define HOST_NETWORK_NETWORK_REPORT_H

#include <cstddef>
#include <filesystem>
#include <string>

namespace dur::host {

struct NetworkInputs;
struct NetworkResults;

// The elements that the report and network.json name first: the earliest to
// reach the target.
inline constexpr std::size_t worst_shown = 10;

// The rows of the table that report.html shows; network.csv and
// results.xlsx hold every row.
inline constexpr std::size_t report_rows = 500;

// The plots: NAME.dat, NAME.gp, NAME.svg and NAME.png each.
inline constexpr const char* network_plots[] = {"count_by_year", "crossing_map"};

// Writes the plots, report.html and results.xlsx into `out`; returns what
// the user should be told of the plots.
std::string write_network_report(const std::filesystem::path& out, const std::filesystem::path& shown,
                                 const NetworkInputs& inputs, const NetworkResults& results);

}  // namespace dur::host

#endif
