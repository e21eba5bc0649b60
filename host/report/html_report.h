// report.html: a study's calculation report in one self-contained file
// (inline CSS and SVG, nothing fetched), that opens offline in any browser
// and prints on A4. The answer comes before the plots and the details.
// Every figure carries the number it shows (data-value) and where
// summary.json or design.json holds it (data-json), so that a reader can
// check it against them.
#ifndef HOST_REPORT_HTML_REPORT_H
#define HOST_REPORT_HTML_REPORT_H

#include <filesystem>

#include "report/study_report.h"

namespace dur::host {

// Reads the SVGs drawn into `dir`. Throws RunError when the report cannot
// be written.
void write_html_report(const std::filesystem::path& dir, const StudyReport& report);

// What every report page shares: its style sheet (prints on A4), and a
// plot of gnuplot's drawn inline, its prolog dropped and its ids prefixed
// with `name`.
extern const char* const report_style;
std::string inline_svg(const std::filesystem::path& file, const std::string& name, const std::string& title);

}  // namespace dur::host

#endif
