/*
 * Builds the list of columns of a study's curve and says how many rows it has. Fixed columns come
 * first, then those of each section present, in the order of report_sections(). A column gives its
 * value by row number, and an empty optional marks a row without a result.
 */
#include "report/result_columns.h"

#include <cmath>

#include "platform/number_text.h"
#include "report/report_section.h"

namespace dur::host {
namespace {

bool always(const StudyReport&) { return true; }
bool sampled(const StudyReport& r) { return r.sampled; }

// The grid's times are every timed result's: the first at hand.
std::optional<double> time_of(const StudyReport& r, std::size_t k)
{
    // This order of sources must match result_rows(), so that a row below its count is in range
    // here. The last line dereferences member unchecked, so some timed result must exist.
    if (r.sampled)
        return r.curve[k].t;
    if (!r.reliability.empty())
        return r.reliability[k].t;
    if (!r.subset.empty())
        return r.subset[k].t;
    return r.member->curve[k].t;
}

// The columns of every study's curve: its times and what was sampled.
struct FixedColumn {
    const char* name;
    bool (*present)(const StudyReport&);
    std::optional<double> (*value)(const StudyReport&, std::size_t row);
};

const FixedColumn columns[] = {
    {"t_years", always, time_of},
    {"Pf", sampled, [](const StudyReport& r, std::size_t k) { return column_value(true, r.curve[k].pf); }},
    {"beta", sampled, [](const StudyReport& r, std::size_t k) { return column_value(true, r.curve[k].beta); }},
    {"Pf_low", sampled, [](const StudyReport& r, std::size_t k) { return column_value(true, r.curve[k].pf_low); }},
    {"Pf_high", sampled, [](const StudyReport& r, std::size_t k) { return column_value(true, r.curve[k].pf_high); }},
};

}  // namespace

std::optional<double> column_value(bool present, double v)
{
    // NaN becomes an empty value even when present is true; infinity passes through.
    return present && !std::isnan(v) ? std::optional<double>(v) : std::nullopt;
}

std::vector<ResultColumn> result_columns(const StudyReport& report)
{
    std::vector<ResultColumn> present;
    for (const FixedColumn& c : columns)
        if (c.present(report))
            present.push_back({c.name, c.value});
    for (const ReportSection* section : report_sections())
        if (section->present(report))
            section->columns(report, present);
    return present;
}

// Numbers start at 1, and 0 means no such column. With sampling and FORM, Pf is 2 and beta_form 6;
// without sampling beta_form moves to 2.
int result_column_number(const StudyReport& report, std::string_view name)
{
    int number = 0;
    for (const ResultColumn& c : result_columns(report)) {
        ++number;
        if (name == c.name)
            return number;
    }
    return 0;
}

std::size_t result_rows(const StudyReport& report)
{
    // A limit state has no times, so its curve has no rows whatever results it holds.
    if (report.study->export_info->kind == ResultKind::limit_state)
        return 0;
    if (report.sampled)
        return report.curve.size();
    if (!report.reliability.empty())
        return report.reliability.size();
    if (!report.subset.empty())
        return report.subset.size();
    return report.member ? report.member->curve.size() : 0;
}

std::string extent_exceedance_name(double threshold) { return "P_extent_gt_" + quoted_number(threshold); }

}  // namespace dur::host
