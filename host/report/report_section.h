// What one analysis contributes to every output of a study, and the table
// of them that each writer walks in its order: summary.json, the curve's
// columns (curve.csv, the workbook's curve sheet, the beta plot), the
// console, report.html, the workbook and the plots. The writers keep what
// every study has (the run, its inputs, the sampled answer) and ask each
// section present in the report for the rest.
//
// A new analysis adds a file of its own here with its section and one line
// in the table (report_sections.cpp).
#ifndef HOST_REPORT_REPORT_SECTION_H
#define HOST_REPORT_REPORT_SECTION_H

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "report/console_text.h"
#include "report/html_cells.h"
#include "report/plot_kind.h"
#include "report/result_columns.h"
#include "report/study_report.h"
#include "report/summary_json.h"
#include "report/workbook_sheet.h"

namespace dur::host {

class ReportSection {
public:
    virtual ~ReportSection() = default;
    // Whether the report holds this analysis's results: the other calls
    // are made only then.
    virtual bool present(const StudyReport& report) const = 0;
    // Its keys of summary.json, set on the whole.
    virtual void summary(const StudyReport&, Json&) const {}
    // Its columns of the curve, appended.
    virtual void columns(const StudyReport&, std::vector<ResultColumn>&) const {}
    // Its lines on standard output, and its columns of the console's table
    // over time.
    virtual void console(const StudyReport&) const {}
    virtual void console_columns(const StudyReport&, std::vector<ConsoleColumn>&) const {}
    // Its own section of report.html, after the answer; and its part of the
    // details.
    virtual void html_section(const StudyReport&, std::ostream&) const {}
    virtual void html_details(const StudyReport&, std::ostream&) const {}
    // Its columns beside the sampled answer's in report.html's table over
    // time.
    virtual void html_columns(const StudyReport&, std::vector<HtmlColumn>&) const {}
    // report.html's warnings of what it withheld or could not finish.
    virtual void html_warnings(const StudyReport&, std::vector<std::string>&) const {}
    // Its sheets of results.xlsx.
    virtual void sheets(const StudyReport&, const WorkbookPen&) const {}
    // Its plots, in the order they are drawn.
    virtual std::span<const PlotKind> plots() const { return {}; }
};

// In the order every writer shows them.
std::span<const ReportSection* const> report_sections();

}  // namespace dur::host

#endif
