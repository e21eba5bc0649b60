// What a finished study tells the user on standard output.
#ifndef HOST_REPORT_STUDY_CONSOLE_H
#define HOST_REPORT_STUDY_CONSOLE_H

#include <string>
#include <vector>

#include "report/study_report.h"

namespace dur::host {

// `times`: the study's grid; `plots`: what to say of the plots.
void print_console_summary(const StudyReport& report, const std::vector<double>& times, const std::string& plots);

}  // namespace dur::host

#endif
