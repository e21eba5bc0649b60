// The columns of a study's curve, one table that curve.csv, the workbook's
// curve sheet and the beta plot read: each column's name, whether the
// report has it, and its value at each row (none where it has no value).
#ifndef HOST_REPORT_RESULT_COLUMNS_H
#define HOST_REPORT_RESULT_COLUMNS_H

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "report/study_report.h"

namespace dur::host {

struct ResultColumn {
    const char* name;
    bool (*present)(const StudyReport&);
    std::optional<double> (*value)(const StudyReport&, std::size_t row);
};

// The columns a report has, in the order they are written.
std::vector<const ResultColumn*> result_columns(const StudyReport& report);

// The 1-based place of a column among those the report has; 0 when it has
// none of that name.
int result_column_number(const StudyReport& report, std::string_view name);

// Rows: one per time of the grid (none for a limit state).
std::size_t result_rows(const StudyReport& report);

}  // namespace dur::host

#endif
