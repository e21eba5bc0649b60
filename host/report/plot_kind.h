// A plot: its name (its files are NAME.gp, NAME.svg, NAME.png), which
// reports get it, what writes its data and script, and its caption in
// report.html, as HTML.
#ifndef HOST_REPORT_PLOT_KIND_H
#define HOST_REPORT_PLOT_KIND_H

#include <filesystem>
#include <string>

namespace dur::host {

struct StudyReport;

struct PlotKind {
    const char* name;
    bool (*drawn_for)(const StudyReport&);
    void (*write)(const std::filesystem::path& dir, const StudyReport&);
    std::string (*caption)(const StudyReport&);
};

}  // namespace dur::host

#endif
