// What a finished study tells the user on standard output.
#ifndef HOST_STUDY_CONSOLE_H
#define HOST_STUDY_CONSOLE_H

#include <string>

#include "study_run.h"

namespace dur::host {

// "1.234", "inf", "-inf"
std::string format_beta(double beta);

void print_console_summary(const StudyRun& run);

}  // namespace dur::host

#endif
