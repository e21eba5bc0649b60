#include "report/workbook.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <xlsxwriter.h>

#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/utf8_text.h"
#include "report/reliability_figures.h"
#include "report/workbook_file.h"
#include "platform/number_text.h"
#include "report/result_columns.h"
#include "report/sobol_plot.h"
#include "sampling/sample_reader.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// One worksheet, written row by row (the workbook keeps only the current
// row in memory).
class Sheet {
public:
    Sheet(lxw_workbook* book, const char* name, lxw_format* bold) : sheet_(workbook_add_worksheet(book, name)), bold_(bold)
    {
        if (sheet_ == nullptr)
            throw RunError(std::string("cannot add the sheet ") + name + " to results.xlsx");
    }

    void header(const std::vector<std::string>& titles)
    {
        for (std::size_t c = 0; c < titles.size(); ++c)
            worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(c), valid_utf8(titles[c]).c_str(), bold_);
        ++row_;
    }

    // A figure with what it is and where summary.json holds it.
    void entry(const std::string& what, double value, const std::string& pointer)
    {
        text(0, what);
        number(1, value);
        text(2, pointer);
        ++row_;
    }
    void entry(const std::string& what, const std::string& value, const std::string& pointer)
    {
        text(0, what);
        text(1, value);
        text(2, pointer);
        ++row_;
    }

    // A number cell; empty where the value is not finite.
    void number(std::size_t column, double v)
    {
        if (std::isfinite(v))
            worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(column), v, nullptr);
    }
    // A text cell: the sheet's XML is UTF-8, and a path need not be.
    void text(std::size_t column, const std::string& s)
    {
        worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(column), valid_utf8(s).c_str(), nullptr);
    }
    void next_row() { ++row_; }
    void widths(double first, double others)
    {
        worksheet_set_column(sheet_, 0, 0, first, nullptr);
        worksheet_set_column(sheet_, 1, 30, others, nullptr);
    }

private:
    lxw_worksheet* sheet_;
    lxw_format* bold_;
    lxw_row_t row_ = 0;
};

void summary_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r)
{
    const Study& study = *r.study;
    const ExportInfo& info = *study.export_info;
    Sheet s(book, "summary", bold);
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
    s.entry("result", result_kind_name(info.kind), "/study/result");
    s.entry("seed", static_cast<double>(study.seed), "/study/seed");
    s.entry("method", study.method->name, "/study/method");
    s.entry("samples", static_cast<double>(study.samples), "/study/samples");
    s.entry("threads", static_cast<double>(r.threads), "/study/threads");
    s.entry("target beta", study.target_beta, "/study/target_beta");
    if (r.sampled) {
        const std::string unit = *info.unit ? std::string(" (") + info.unit + ")" : "";
        s.entry("result mean" + unit, r.result.mean, "/result/mean");
        s.entry("result sd" + unit, r.result.sd, "/result/sd");
        s.entry("result 5 % quantile" + unit, r.result.q05, "/result/q05");
        s.entry("result 50 % quantile" + unit, r.result.q50, "/result/q50");
        s.entry("result 95 % quantile" + unit, r.result.q95, "/result/q95");
        if (info.kind != ResultKind::limit_state) {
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

void inputs_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r)
{
    const Study& study = *r.study;
    const ExportInfo& info = *study.export_info;
    Sheet s(book, "inputs", bold);
    s.widths(10, 16);
    s.header({"symbol", "what it is", "unit", "value or distribution", "parameters", "sampled mean", "sampled sd"});
    for (std::size_t p = 0; p < info.layout.size(); ++p) {
        const InputRow& row = info.layout[p];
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
                char text[64];
                std::snprintf(text, sizeof text, "%s = %.10g", name.c_str(), value);
                parameters.add(text);
            }
            s.text(4, parameters.text());
            if (r.sampled_inputs) {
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
void fits_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r)
{
    Sheet s(book, "fits", bold);
    s.widths(10, 16);
    s.header({"symbol", "data", "column", "values", "distribution", "log-likelihood", "AIC", "KS statistic",
              "KS p-value"});
    for (const RandomInput& ri : r.study->random) {
        if (ri.fit == nullptr)
            continue;
        const InputFit& f = *ri.fit;
        s.text(0, ri.row.symbol);
        s.text(1, f.file);
        s.text(2, f.column);
        s.number(3, static_cast<double>(f.fit.count));
        s.text(4, f.fit.kind);
        s.number(5, f.fit.log_likelihood);
        s.number(6, f.fit.aic);
        s.number(7, f.fit.ks_statistic);
        s.number(8, f.fit.ks_p_value);
        s.next_row();
    }
}

// The columns of curve.csv.
void curve_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r)
{
    Sheet s(book, "curve", bold);
    s.widths(10, 14);
    const std::vector<ResultColumn> columns = result_columns(r);
    std::vector<std::string> titles;
    titles.reserve(columns.size());
    for (const ResultColumn& c : columns)
        titles.emplace_back(c.name);
    s.header(titles);
    for (std::size_t k = 0; k < result_rows(r); ++k) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            s.number(c, columns[c].value(r, k).value_or(NAN));
        s.next_row();
    }
}

// One row per time and input: FORM's design point and what follows from it.
void form_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r)
{
    const Study& study = *r.study;
    Sheet s(book, "form", bold);
    s.widths(10, 14);
    s.header({"t_years", "beta", "Pf", "converged", "input", "design value", "alpha", "importance",
              "partial factor"});
    for (const ReliabilityAtTime& at : r.reliability) {
        const FormResult& f = at.form;
        if (!f.converged) {
            s.number(0, at.t);
            s.text(3, "no");
            s.next_row();
            continue;
        }
        for (std::size_t j = 0; j < study.random.size(); ++j) {
            s.number(0, at.t);
            s.number(1, f.beta);
            s.number(2, f.pf);
            s.text(3, "yes");
            s.text(4, study.random[j].row.symbol);
            s.number(5, f.x[j]);
            s.number(6, f.alpha[j]);
            s.number(7, f.alpha[j] * f.alpha[j]);
            s.number(8, at.partial_factors[j]);
            s.next_row();
        }
    }
}

// SORM or importance sampling: one row per time it ran, its figures as
// summary.json names them.
void method_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r, const ReliabilityMethod& method)
{
    const bool timed = r.study->export_info->kind != ResultKind::limit_state;
    Sheet s(book, method.key, bold);
    s.widths(12, 16);
    std::vector<std::string> titles;
    if (timed)
        titles.emplace_back("t_years");
    for (const ReliabilityFigure& figure : method.figures)
        titles.emplace_back(figure.name);
    s.header(titles);
    for (const ReliabilityAtTime& at : r.reliability) {
        if (!method.ran(at))
            continue;
        std::size_t c = 0;
        if (timed)
            s.number(c++, at.t);
        for (const ReliabilityFigure& figure : method.figures) {
            const double v = figure.value(at);
            if (figure.type == ReliabilityFigure::Type::flag)
                s.text(c++, v != 0.0 ? "yes" : "no");
            else
                s.number(c++, v);
        }
        s.next_row();
    }
}

void updated_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r)
{
    const UpdatedResults& u = *r.updated;
    Sheet s(book, "updated", bold);
    s.widths(34, 16);
    s.header({"what", "value", "in summary.json"});
    s.entry("updating method", u.method, "/updated/method");
    s.entry("effective samples", u.effective_samples, "/updated/effective_samples");
    s.entry("log marginal likelihood", u.log_evidence, "/updated/log_evidence");
    if (u.particles > 0) {
        s.entry("posterior particles", static_cast<double>(u.particles), "/updated/posterior/particles");
        s.entry("posterior calls", static_cast<double>(u.posterior_calls), "/updated/posterior/calls");
    }
    s.entry("last inspection (years)", u.last_inspection, "/updated/last_inspection_years");
    if (u.collapsed) {
        s.entry("updated results", "withheld: " + withheld_because(u), "/updated/warning");
    } else {
        if (u.first_below_target)
            s.entry("first time updated beta < target (years)", *u.first_below_target,
                    "/updated/first_below_target_years");
        if (const std::optional<double> life = u.residual_service_life())
            s.entry("residual service life (years)", *life, "/updated/residual_service_life_years");
        for (std::size_t j = 0; j < r.study->random.size(); ++j) {
            const std::string symbol = r.study->random[j].row.symbol;
            s.entry(symbol + " updated mean", u.inputs.mean[j], "/updated/inputs/" + symbol + "/mean");
            s.entry(symbol + " updated sd", u.inputs.sd[j], "/updated/inputs/" + symbol + "/sd");
        }
    }
    s.next_row();
    const std::vector<const EvidenceField*> fields = evidence_fields();
    std::vector<std::string> titles = {"evidence", "age_years"};
    for (const EvidenceField* field : fields)
        titles.emplace_back(field->key);
    titles.emplace_back("source");
    s.header(titles);
    for (const Evidence& e : r.study->evidence) {
        s.text(0, e.kind->name);
        s.number(1, e.age);
        for (std::size_t c = 0; c < fields.size(); ++c)
            for (const EvidenceField& own : e.kind->fields)
                if (&own == fields[c])
                    s.number(2 + c, e.*own.member);
        s.text(2 + fields.size(), e.source);
        s.next_row();
    }
}

// Each output's indices, a row per group.
void sobol_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r)
{
    const SobolResult& sobol = *r.sobol;
    Sheet s(book, "sobol", bold);
    s.widths(30, 12);
    s.header({"of", "inputs", "first", "first_low", "first_high", "total", "total_low", "total_high"});
    for (const SobolOutput* o : {&sobol.result, &sobol.failure})
        for (const SobolIndex& index : o->indices) {
            s.text(0, o->of);
            s.text(1, sobol_group_name(*r.study, index));
            s.number(2, index.first);
            s.number(3, index.first_low);
            s.number(4, index.first_high);
            s.number(5, index.total);
            s.number(6, index.total_low);
            s.number(7, index.total_high);
            s.next_row();
        }
}

// A row per time (one for a limit state).
void subset_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r)
{
    const bool timed = r.study->export_info->kind != ResultKind::limit_state;
    Sheet s(book, "subset", bold);
    s.widths(10, 14);
    s.header({"t_years", "Pf", "beta", "cov", "levels", "calls", "finished"});
    for (const SubsetAtTime& at : r.subset) {
        const SubsetResult& x = at.result;
        s.number(0, timed ? at.t : NAN);
        s.number(1, x.finished ? x.pf : NAN);
        s.number(2, x.finished ? x.beta : NAN);
        s.number(3, x.finished ? x.cov : NAN);
        s.number(4, static_cast<double>(x.levels.size()));
        s.number(5, static_cast<double>(x.calls));
        s.text(6, x.finished ? "yes" : "no: " + x.stopped_because);
        s.next_row();
    }
}

// The member as summary.json gives it, then the extent at every time.
void member_sheet(lxw_workbook* book, lxw_format* bold, const StudyReport& r)
{
    const Member& member = *r.study->member;
    const MemberResults& m = *r.member;
    const FieldGrid& grid = member.covariance.grid;
    const bool timed = r.study->export_info->kind != ResultKind::limit_state;
    Sheet s(book, "member", bold);
    s.widths(34, 14);
    s.header({"what", "value", "in summary.json"});
    s.entry("length (m)", member.length, "/member/length");
    s.entry("width (m)", member.width, "/member/width");
    s.entry("cell (m)", grid.spacing, "/member/cell");
    s.entry("cells", static_cast<double>(grid.cells()), "/member/cells");
    s.entry("correlation", field_correlation_name(member.covariance.kind), "/member/correlation");
    s.entry("correlation length (m)", member.covariance.length, "/member/correlation_length");
    s.entry("realisations", static_cast<double>(m.realisations), "/member/realisations");
    s.entry("fields drawn by", field_method_name(m.plan.method), "/member/field_method/name");
    if (m.plan.method == FieldMethod::karhunen_loeve) {
        s.entry("expansion terms", static_cast<double>(m.plan.terms), "/member/field_method/terms");
        s.entry("variance kept", m.plan.kept_share, "/member/field_method/kept_variance");
    }
    s.entry("target Pf", m.target_pf, "/member/target_Pf");
    if (timed)
        for (std::size_t j = 0; j < member.extent_thresholds.size(); ++j) {
            const std::string key = quoted_number(member.extent_thresholds[j]);
            if (m.first_exceeding[j])
                s.entry("P(extent > " + key + ") > target Pf from (years)", *m.first_exceeding[j],
                        "/member/first_exceeding_target_years/" + key);
            else
                s.entry("P(extent > " + key + ") > target Pf from (years)", "never on the grid",
                        "/member/first_exceeding_target_years/" + key);
        }
    s.entry("calls", static_cast<double>(m.calls), "/member/calls");
    s.next_row();
    std::vector<std::string> titles = {"t_years", "extent_mean", "extent_sd", "extent_q05", "extent_q50",
                                       "extent_q95"};
    for (double x : member.extent_thresholds)
        titles.push_back(extent_exceedance_name(x));
    s.header(titles);
    for (const ExtentPoint& p : m.curve) {
        s.number(0, timed ? p.t : NAN);
        s.number(1, p.extent.mean);
        s.number(2, p.extent.sd);
        s.number(3, p.extent.q05);
        s.number(4, p.extent.q50);
        s.number(5, p.extent.q95);
        for (std::size_t j = 0; j < p.exceed.size(); ++j)
            s.number(6 + j, p.exceed[j]);
        s.next_row();
    }
}

void design_sheet(lxw_workbook* book, lxw_format* bold, const DesignSummary& d)
{
    Sheet s(book, "design", bold);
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

void samples_sheet(lxw_workbook* book, lxw_format* bold, const Study& study, const SampleSet& samples,
                   const Ordering& results)
{
    Sheet s(book, "samples", bold);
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
        s.number(samples.inputs.size(), results.value(i));
        s.next_row();
    }
}

}  // namespace

void write_workbook(const std::filesystem::path& dir, const StudyReport& r, const SampleSet* samples,
                    const Ordering* results)
{
    WorkbookFile file(dir);
    lxw_workbook* book = file.book();
    lxw_format* bold = file.bold();
    summary_sheet(book, bold, r);
    inputs_sheet(book, bold, r);
    if (std::any_of(r.study->random.begin(), r.study->random.end(),
                    [](const RandomInput& ri) { return ri.fit != nullptr; }))
        fits_sheet(book, bold, r);
    if (r.study->export_info->kind != ResultKind::limit_state)
        curve_sheet(book, bold, r);
    if (has_form(r))
        form_sheet(book, bold, r);
    for (const ReliabilityMethod& method : reliability_methods())
        if (std::any_of(r.reliability.begin(), r.reliability.end(), method.ran))
            method_sheet(book, bold, r, method);
    if (r.updated)
        updated_sheet(book, bold, r);
    if (r.sobol)
        sobol_sheet(book, bold, r);
    if (!r.subset.empty())
        subset_sheet(book, bold, r);
    if (r.member)
        member_sheet(book, bold, r);
    if (r.design)
        design_sheet(book, bold, *r.design);
    if (samples != nullptr && results != nullptr)
        samples_sheet(book, bold, *r.study, *samples, *results);
    file.commit();
}

}  // namespace dur::host
