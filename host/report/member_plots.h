// The plots of a member: the extent's band over time, the probability that
// it exceeds each threshold, and one realisation's map of its cells.
#ifndef HOST_REPORT_MEMBER_PLOTS_H
#define HOST_REPORT_MEMBER_PLOTS_H

#include <filesystem>
#include <string>

#include "report/study_report.h"

namespace dur::host {

// A member on a time grid: its extent has a course to plot.
bool has_member_curve(const StudyReport& report);
// A realisation's map was kept (--keep-samples).
bool has_member_map(const StudyReport& report);

// Each writes NAME.gp, and its data where curve.csv does not hold them.
void write_extent_plot(const std::filesystem::path& dir, const StudyReport& report);
void write_exceedance_plot(const std::filesystem::path& dir, const StudyReport& report);
void write_member_map_plot(const std::filesystem::path& dir, const StudyReport& report);

// The map's caption in report.html, as HTML.
std::string member_map_caption(const StudyReport& report);

}  // namespace dur::host

#endif
