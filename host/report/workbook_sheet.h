// One worksheet of results.xlsx, written row by row (the workbook keeps
// only the current row in memory).
#ifndef HOST_REPORT_WORKBOOK_SHEET_H
#define HOST_REPORT_WORKBOOK_SHEET_H

#include <cstddef>
#include <string>
#include <vector>

#include <xlsxwriter.h>

namespace dur::host {

// The workbook being written and its bold format, for headers.
struct WorkbookPen {
    lxw_workbook* book;
    lxw_format* bold;
};

class Sheet {
public:
    // Throws RunError when the workbook cannot take the sheet.
    Sheet(const WorkbookPen& pen, const char* name);

    void header(const std::vector<std::string>& titles);
    // A figure with what it is and where summary.json holds it.
    void entry(const std::string& what, double value, const std::string& pointer);
    void entry(const std::string& what, const std::string& value, const std::string& pointer);
    // A number cell; empty where the value is not finite.
    void number(std::size_t column, double v);
    // A text cell: the sheet's XML is UTF-8, and a path need not be.
    void text(std::size_t column, const std::string& s);
    void next_row() { ++row_; }
    void widths(double first, double others);

private:
    lxw_worksheet* sheet_;
    lxw_format* bold_;
    lxw_row_t row_ = 0;
};

}  // namespace dur::host

#endif
