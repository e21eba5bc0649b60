/*
 * Writes a study's results as an Excel workbook through libxlsxwriter, with one function per
 * sheet. write_workbook opens the file, hands the same pen to each sheet function in turn and
 * commits at the end; the order of those calls is the order in which the sheets are filled. The
 * summary and design sheets pair each figure with its path in the JSON file that also holds it.
 * The table sheets set cells by column number and then call next_row to move on. Sheets for fits,
 * the curve, the sections, the design and the samples appear only when the report or the caller
 * supplies them.
 */
#include "report/workbook.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <xlsxwriter.h>

#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/utf8_text.h"
#include "report/workbook_file.h"
#include "platform/number_text.h"
#include "report/report_section.h"
#include "sampling/sample_reader.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// The third column repeats, as plain text, the keys that study_json and summary_text set. Nothing
// ties the two together, so a key renamed there must be renamed here.
void summary_sheet(const WorkbookPen& pen, const StudyReport& r)
{
    const Study& study = *r.study;
    const ExportInfo& info = *study.export_info;
    Sheet s(pen, "summary");
    s.widths(34, 22);
    s.header({"what", "value", "in summary.json"});
    if (r.identity) {
        s.entry("study file", r.identity->study.path, "/run/study_file");
        s.entry("study SHA-256", r.identity->study.sha256, "/run/study_sha256");
        s.entry("plug-in file", r.identity->plugin.path, "/run/plugin_file");
        s.entry("plug-in SHA-256", r.identity->plugin.sha256, "/run/plugin_sha256");
        s.entry("durhost version", r.identity->version, "/run/durhost_version");
        s.entry("date (UTC)", r.identity->date, "/run/date");
    }
    s.entry("export", info.name, "/study/export");
    s.entry("result", result_name(study), "/study/result");
    if (const Propagation* p = study.propagation.get()) {
        s.entry("limit", p->limit->key, "/study/propagation/limit");
        s.entry("failure", p->limit->reached, "/study/propagation/failure");
        // The same choice as in study_json, so that the sheet and the JSON give the same word.
        s.entry("corrosion rate", p->rate == RateModel::own ? "own model" : rate_kind(p->rate).key,
                "/study/propagation/rate");
    }
    // Numbers go to the sheet as doubles, which hold whole numbers exactly up to 2^53;
    // summary.json writes the seed without this cast.
    s.entry("seed", static_cast<double>(study.seed), "/study/seed");
    s.entry("method", study.method->name, "/study/method");
    s.entry("samples", static_cast<double>(study.samples), "/study/samples");
    s.entry("threads", static_cast<double>(r.threads), "/study/threads");
    s.entry("target beta", study.target_beta, "/study/target_beta");
    if (r.sampled) {
        // The unit is a C string and must not be null: its first character tells whether there is
        // one. "mm" gives "result mean (mm)", an empty unit leaves the label bare.
        const std::string unit = *info.unit ? std::string(" (") + info.unit + ")" : "";
        s.entry("result mean" + unit, r.result.mean, "/result/mean");
        s.entry("result sd" + unit, r.result.sd, "/result/sd");
        s.entry("result 5 % quantile" + unit, r.result.q05, "/result/q05");
        s.entry("result 50 % quantile" + unit, r.result.q50, "/result/q50");
        s.entry("result 95 % quantile" + unit, r.result.q95, "/result/q95");
        if (info.kind != ResultKind::limit_state) {
            // Where summary.json has null, the sheet says in words that there was no crossing, so
            // the row does not look forgotten. A limit state has no times and gets no such row.
            if (r.first_below_target)
                s.entry("first time beta < target (years)", *r.first_below_target, "/first_time_below_target");
            else
                s.entry("first time beta < target (years)", "not on the grid", "/first_time_below_target");
        }
    }
    if (r.probability) {
        s.entry("Pf", r.probability->pf, "/probability/Pf");
        s.entry("beta", r.probability->beta, "/probability/beta");
        s.entry("Pf 95 % band, low", r.probability->pf_low, "/probability/Pf_low");
        s.entry("Pf 95 % band, high", r.probability->pf_high, "/probability/Pf_high");
    }
    s.entry("calls", static_cast<double>(r.calls), "/calls/evaluations");
    s.entry("calls that reported inadmissible inputs", static_cast<double>(r.reporting_calls),
            "/calls/reporting_calls");
    s.entry("NaN results", static_cast<double>(r.nan_results), "/calls/nan_results");
}

// One row per input of the export, in layout order. A fixed input fills only the first four
// columns; the parameters and sampled moments belong to random ones.
void inputs_sheet(const WorkbookPen& pen, const StudyReport& r)
{
    const Study& study = *r.study;
    const ExportInfo& info = *study.export_info;
    Sheet s(pen, "inputs");
    s.widths(10, 16);
    s.header({"symbol", "what it is", "unit", "value or distribution", "parameters", "sampled mean", "sampled sd"});
    for (std::size_t p = 0; p < info.layout.size(); ++p) {
        const InputRow& row = info.layout[p];
        // For a depth the time is an input too, but it runs over the grid and has no single value
        // to show. Skipping before any cell is set leaves no blank row. summary.json does keep
        // this input in its list.
        if (info.kind == ResultKind::depth && row.position == info.time_position)
            continue;  // the grid's
        s.text(0, row.symbol);
        s.text(1, row.message);
        s.text(2, row.unit);
        const RandomInput* random = study.random_at(row.position);
        if (random == nullptr) {
            s.number(3, study.fixed[p]);
        } else {
            s.text(3, random->distribution.kind());
            JoinedNames parameters;
            for (const auto& [name, value] : random->distribution.quoted_parameters()) {
                // Reads like "mean = 12.5". Ten significant digits suit a reader, and the text is
                // cut at 63 characters; summary.json has the parameters as numbers.
                char text[64];
                std::snprintf(text, sizeof text, "%s = %.10g", name.c_str(), value);
                parameters.add(text);
            }
            s.text(4, parameters.text());
            if (r.sampled_inputs) {
                // The sampled moments are ordered by random input, not by layout place, so p would
                // be the wrong index: with only places 1 and 3 random, valid indices are just 0
                // and 1.
                const auto j = study.index_of(*random);
                s.number(5, r.sampled_inputs->mean[j]);
                s.number(6, r.sampled_inputs->sd[j]);
            }
        }
        s.next_row();
    }
}

// The inputs fitted to data: one row each, its figures as summary.json
// holds them under /study/inputs/SYMBOL/fitted.
void fits_sheet(const WorkbookPen& pen, const StudyReport& r)
{
    Sheet s(pen, "fits");
    s.widths(10, 16);
    s.header({"symbol", "data", "column", "values", "distribution", "log-likelihood", "AIC", "KS statistic",
              "KS p-value"});
    for (const RandomInput& ri : r.study->random) {
        // Inputs without a fit leave no gap, since next_row is called only after a filled row.
        if (ri.fit == nullptr)
            continue;
        const InputFit& f = *ri.fit;
        s.text(0, ri.row.symbol);
        s.text(1, f.file);
        s.text(2, f.column);
        s.number(3, static_cast<double>(f.fit.count));
        // The kind that was chosen. The other candidates, where several were tried, are listed
        // only in summary.json.
        s.text(4, f.fit.kind);
        s.number(5, f.fit.log_likelihood);
        s.number(6, f.fit.aic);
        s.number(7, f.fit.ks_statistic);
        s.number(8, f.fit.ks_p_value);
        s.next_row();
    }
}

// The columns of curve.csv.
void curve_sheet(const WorkbookPen& pen, const StudyReport& r)
{
    Sheet s(pen, "curve");
    s.widths(10, 14);
    // The same two functions feed write_curve_csv, so a column added there appears in both places.
    const std::vector<ResultColumn> columns = result_columns(r);
    std::vector<std::string> titles;
    titles.reserve(columns.size());
    for (const ResultColumn& c : columns)
        titles.emplace_back(c.name);
    s.header(titles);
    for (std::size_t k = 0; k < result_rows(r); ++k) {
        // A figure that does not exist at this time is passed on as NaN, where curve.csv leaves
        // the field empty. The column number still advances, so the rest stay under their titles.
        for (std::size_t c = 0; c < columns.size(); ++c)
            s.number(c, columns[c].value(r, k).value_or(NAN));
        s.next_row();
    }
}

// Rows for the interval and the time are left out when the design has none, where design.json has
// null. /interval/0 and /interval/1 are the places in its two-element list.
void design_sheet(const WorkbookPen& pen, const DesignSummary& d)
{
    Sheet s(pen, "design");
    s.widths(30, 18);
    s.header({"what", "value", "in design.json"});
    s.entry("solved for", d.solve, "/solve");
    s.entry("value", d.value, "/value");
    if (d.interval) {
        s.entry("interval, low", d.interval->first, "/interval/0");
        s.entry("interval, high", d.interval->second, "/interval/1");
    }
    s.entry("beta at the value", d.beta, "/beta");
    s.entry("target beta", d.target_beta, "/target_beta");
    if (d.at_years)
        s.entry("at (years)", *d.at_years, "/at_years");
    s.entry("method", d.method, "/method");
    s.entry("trial values", static_cast<double>(d.trials), "/trials");
    s.entry("calls", static_cast<double>(d.calls), "/calls");
}

void samples_sheet(const WorkbookPen& pen, const Study& study, const SampleSet& samples,
                   const Ordering& results)
{
    Sheet s(pen, "samples");
    // The one extra row is the header. With Excel's limit of 1048576 rows, 1048575 samples fit and
    // one more does not; the sheet then holds a single line of text and no partial table.
    if (samples.count + 1 > sheet_rows) {
        s.text(0, "The " + std::to_string(samples.count) + " samples exceed a sheet's " + std::to_string(sheet_rows) +
                      " rows: they are in samples.csv.");
        return;
    }
    std::vector<std::string> titles;
    for (const RandomInput& ri : study.random)
        titles.emplace_back(ri.row.symbol);
    titles.emplace_back("result");
    s.header(titles);
    SampleReader reader(study, samples);
    for (std::size_t i = 0; i < samples.count; ++i) {
        for (std::size_t j = 0; j < samples.inputs.size(); ++j)
            s.number(j, reader.value(j, i));
        // The result takes the column after the last input: with four inputs these fill columns 0
        // to 3 and the result goes in 4. The titles come from study.random, so it must match
        // samples.inputs in number and order.
        s.number(samples.inputs.size(), results.value(i));
        s.next_row();
    }
}

}  // namespace

// samples and results may be null, and the samples sheet is written only if both are given. The
// study in the report must be the one the samples were drawn for, since it supplies the titles and
// the reader.
void write_workbook(const std::filesystem::path& dir, const StudyReport& r, const SampleSet* samples,
                    const Ordering* results)
{
    WorkbookFile file(dir);
    const WorkbookPen pen{file.book(), file.bold()};
    summary_sheet(pen, r);
    inputs_sheet(pen, r);
    // Asked here because fits_sheet makes its sheet and header before it looks at the inputs, and
    // would leave a table without rows.
    if (std::any_of(r.study->random.begin(), r.study->random.end(),
                    [](const RandomInput& ri) { return ri.fit != nullptr; }))
        fits_sheet(pen, r);
    if (on_time_grid(r))
        curve_sheet(pen, r);
    // Each section adds its own sheets, in the order of report_sections. present guards the call,
    // as it does in summary_text.
    for (const ReportSection* section : report_sections())
        if (section->present(r))
            section->sheets(r, pen);
    if (r.design)
        design_sheet(pen, *r.design);
    if (samples != nullptr && results != nullptr)
        samples_sheet(pen, *r.study, *samples, *results);
    // Must stay last: an exception from a sheet function leaves before this point, so a
    // half-filled workbook is not committed.
    file.commit();
}

}  // namespace dur::host
