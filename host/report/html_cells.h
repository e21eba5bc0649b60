// The cells of report.html's tables: a figure rounded for the eye that
// carries its full value and where the JSON files hold it, and text.
#ifndef HOST_REPORT_HTML_CELLS_H
#define HOST_REPORT_HTML_CELLS_H

#include <cstddef>
#include <functional>
#include <string>

namespace dur::host {

// `v` by a printf format; "–" for NaN, "∞" and "−∞" for infinities.
std::string printed(const char* format, double v);

// A figure in a table: shown rounded, carrying its full value and the JSON
// pointer to it. Not finite: shown as a dash or infinity, with data-value
// "null" as JSON has it.
std::string figure_cell(double v, const char* format, const std::string& pointer);

std::string text_cell(const std::string& text);

struct StudyReport;

// A column of report.html's table of the answer over time: its header, as
// HTML, and its cell at a row of the grid.
struct HtmlColumn {
    std::string header;
    std::function<std::string(const StudyReport&, std::size_t row)> cell;
};

}  // namespace dur::host

#endif
