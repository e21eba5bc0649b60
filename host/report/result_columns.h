// The columns of a study's curve, one table that curve.csv, the workbook's
// curve sheet and the beta plot read: each column's name, whether the
// report has it, and its value at each row (none where it has no value).
// A member adds its extent and one column per extent threshold.
#ifndef HOST_REPORT_RESULT_COLUMNS_H
#define HOST_REPORT_RESULT_COLUMNS_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/study_report.h"

namespace dur::host {

struct ResultColumn {
    std::string name;
    std::function<std::optional<double>(const StudyReport&, std::size_t row)> value;
};

// A column's value: none where the analysis gave none, or NaN (Pf where
// every call gave NaN, an approximation outside its domain).
std::optional<double> column_value(bool present, double v);

// The columns a report has, in the order they are written.
std::vector<ResultColumn> result_columns(const StudyReport& report);

// The 1-based place of a column among those the report has; 0 when it has
// none of that name.
int result_column_number(const StudyReport& report, std::string_view name);

// The column of P(extent > threshold): "P_extent_gt_0.05".
std::string extent_exceedance_name(double threshold);

// Rows: one per time of the grid (none for a limit state).
std::size_t result_rows(const StudyReport& report);

}  // namespace dur::host

#endif
