// The plots of a study: beta(t) with its band, the result's histogram and
// the sensitivity chart, each as a gnuplot script with its data, drawn by
// one gnuplot run as SVG (for the report and the screen) and PNG (for word
// processors).
#ifndef HOST_REPORT_STUDY_PLOTS_H
#define HOST_REPORT_STUDY_PLOTS_H

#include <filesystem>
#include <string>
#include <vector>

#include "report/study_report.h"

namespace dur::host {

// The plots a report gets, by name ("beta", "histogram", "sensitivity").
std::vector<std::string> plots_of(const StudyReport& report);

// A plot's caption in report.html, as HTML.
std::string plot_caption(const std::string& name, const StudyReport& report);

// The plots whose SVG is in `dir`.
std::vector<std::string> plots_drawn(const std::filesystem::path& dir, const StudyReport& report);

// Writes the plot data and gnuplot scripts into `dir`, then draws them with
// gnuplot if it is on the PATH. Returns what the user should be told;
// throws RunError when gnuplot fails or leaves an incomplete image.
std::string write_plots(const std::filesystem::path& dir, const StudyReport& report);

}  // namespace dur::host

#endif
