// The chart of Sobol indices: first order and total, with their bootstrap
// intervals, of the result and of the failure indicator.
#ifndef HOST_REPORT_SOBOL_PLOT_H
#define HOST_REPORT_SOBOL_PLOT_H

#include <filesystem>
#include <string>

#include "report/study_report.h"

namespace dur::host {

bool has_sobol(const StudyReport& report);
// "cover", or "w+c" for a group.
std::string sobol_group_name(const Study& study, const SobolIndex& index);
// Writes sobol.dat and sobol.gp.
void write_sobol_plot(const std::filesystem::path& dir, const StudyReport& report);

}  // namespace dur::host

#endif
