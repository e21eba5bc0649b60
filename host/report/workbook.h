// results.xlsx: the results of a study as a workbook, for the engineer who
// keeps working on them in a spreadsheet. Every number is a number cell
// (a value that is not finite an empty one) and agrees with summary.json;
// the key-value sheets name, beside each figure, where summary.json (or
// design.json) holds it.
#ifndef HOST_REPORT_WORKBOOK_H
#define HOST_REPORT_WORKBOOK_H

#include <filesystem>
#include <vector>

#include "sampling/sampler.h"
#include "report/study_report.h"

namespace dur::host {

// A sheet holds at most this many rows; the samples sheet one header more
// than samples.
inline constexpr std::size_t sheet_rows = 1048576;

// `samples` and `result`: the samples sheet, when asked for (--keep-samples).
// Throws RunError when the workbook cannot be written.
void write_workbook(const std::filesystem::path& dir, const StudyReport& report, const SampleSet* samples,
                    const Ordering* results);

}  // namespace dur::host

#endif
