// Figures as the console prints them, and FORM's design point.
#ifndef HOST_REPORT_CONSOLE_TEXT_H
#define HOST_REPORT_CONSOLE_TEXT_H

#include <functional>
#include <string>

#include "analysis/reliability_analysis.h"
#include "study/study_file.h"

namespace dur::host {

// "1.234", "inf", "-inf"; "-" for NaN.
std::string format_beta(double beta);

// Eight digits tell 1 from 0.99999999: enough for any sample size. "-"
// where there is none (every call gave NaN).
std::string format_probability(double pf);

struct StudyReport;

// A column of the console's table over time: its title, its width and its
// text at a row of the grid.
struct ConsoleColumn {
    const char* title;
    int width;
    std::function<std::string(const StudyReport&, std::size_t row)> text;
};

// FORM's answer at one time: beta, then each input's design value and
// importance, largest first.
void print_design_point(const Study& study, const ReliabilityAtTime& at);

}  // namespace dur::host

#endif
