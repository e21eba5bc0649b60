/*
 * Writes cells at the current row, which header() and entry() advance themselves, while callers of
 * number() and text() end a row with next_row(). The row only moves forward, as the workbook's
 * row-by-row mode demands.
 */
#include "report/workbook_sheet.h"

#include <cmath>

#include "platform/host_error.h"
#include "platform/utf8_text.h"

namespace dur::host {

Sheet::Sheet(const WorkbookPen& pen, const char* name) : sheet_(workbook_add_worksheet(pen.book, name)), bold_(pen.bold)
{
    if (sheet_ == nullptr)
        throw RunError(std::string("cannot add the sheet ") + name + " to results.xlsx");
}

void Sheet::header(const std::vector<std::string>& titles)
{
    for (std::size_t c = 0; c < titles.size(); ++c)
        worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(c), valid_utf8(titles[c]).c_str(), bold_);
    ++row_;
}

void Sheet::entry(const std::string& what, double value, const std::string& pointer)
{
    text(0, what);
    number(1, value);
    text(2, pointer);
    ++row_;
}

void Sheet::entry(const std::string& what, const std::string& value, const std::string& pointer)
{
    text(0, what);
    text(1, value);
    text(2, pointer);
    ++row_;
}

void Sheet::number(std::size_t column, double v)
{
    // The cell is skipped but its column is not, so later values stay under their titles.
    if (std::isfinite(v))
        worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(column), v, nullptr);
}

void Sheet::text(std::size_t column, const std::string& s)
{
    worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(column), valid_utf8(s).c_str(), nullptr);
}

void Sheet::widths(double first, double others)
{
    // Column 0 usually holds the labels and gets its own width; columns 1 to 30 share the other.
    // The widths are set before the first row is written, as row-by-row mode requires.
    worksheet_set_column(sheet_, 0, 0, first, nullptr);
    worksheet_set_column(sheet_, 1, 30, others, nullptr);
}

}  // namespace dur::host
