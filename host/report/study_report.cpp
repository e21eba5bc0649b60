/*
 * Turns a finished StudyReport into data files: summary.json, design.json, curve.csv and
 * samples.csv. The summary is one ordered JSON object: study_json gives the settings, summary_text
 * adds the results, and then each report section that is present adds its own keys. The curve
 * comes from the shared result columns and rows, which the workbook's curve sheet reads too, so
 * both show the same table. The report's study pointer and that study's export_info must be set
 * before a writer is called. The small queries in between tell callers which results the report
 * carries and which design point to show.
 */
#include "report/study_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/csv_fields.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "report/report_section.h"
#include "sampling/sample_reader.h"

namespace dur::host {
namespace {

// How an input was fitted to data: where the data are, how many, and how
// well the fit describes them; with dist = "best", every kind tried.
Json fit_json(const InputFit& f)
{
    Json j = {{"file", f.file},
              {"column", f.column},
              {"values", f.fit.count},
              {"chosen_by", f.best ? "lowest AIC" : "the study"},
              {"log_likelihood", json_number(f.fit.log_likelihood)},
              {"aic", json_number(f.fit.aic)},
              {"ks_statistic", json_number(f.fit.ks_statistic)},
              {"ks_p_value", json_number(f.fit.ks_p_value)}};
    // Without "best" the candidates key is absent, not an empty list.
    if (f.best) {
        Json candidates = Json::array();
        for (const DistributionFit& c : f.candidates)
            candidates.push_back({{"dist", c.kind}, {"aic", json_number(c.aic)}});
        j["candidates"] = candidates;
    }
    return j;
}

// What was asked for, as opposed to what was found: inputs, correlations, settings and warnings.
// The warnings and propagation keys are left out when there is nothing to say, so a reader must
// not count on them.
Json study_json(const StudyReport& r)
{
    const Study& study = *r.study;
    const ExportInfo& info = *study.export_info;
    Json inputs = Json::object();
    for (std::size_t p = 0; p < info.layout.size(); ++p) {
        const InputRow& row = info.layout[p];
        // Two different indices are at work: a random input is looked up by row.position, a fixed
        // value by its place p in the layout. Keep each with its own lookup.
        const RandomInput* random = study.random_at(row.position);
        if (random == nullptr) {
            // A fixed input is a bare number and a random one an object, which is how a reader of
            // the file tells them apart.
            inputs[row.symbol] = json_number(study.fixed[p]);
            continue;
        }
        Json d = {{"dist", random->distribution.kind()}};
        // The parameters share one object with "dist" and "fitted", so no parameter may bear
        // either name: it would overwrite that entry or be overwritten by it.
        for (const auto& [name, value] : random->distribution.quoted_parameters())
            d[name] = json_number(value);
        if (random->fit)
            d["fitted"] = fit_json(*random->fit);
        inputs[row.symbol] = d;
    }
    Json correlations = Json::array();
    // first and second index study.random, not the layout. The kind of coefficient is itself the
    // key, as in {"inputs": ["a", "b"], "rank": 0.5}.
    for (const Correlation& c : study.correlations)
        correlations.push_back({{"inputs", {study.random[c.first].row.symbol, study.random[c.second].row.symbol}},
                                {c.pearson ? "pearson" : "rank", c.value}});
    Json j = {
        {"file", study.file},
        {"export", info.name},
        {"result", result_name(study)},
        {"samples", study.samples},
        {"method", study.method->name},
        {"seed", study.seed},
        {"target_beta", json_number(study.target_beta)},
        {"time", {{"start", study.time.start}, {"end", study.time.end}, {"step", study.time.step}}},
        {"inputs", inputs},
        {"correlations", correlations},
        {"threads", r.threads},
    };
    if (!study.warnings.empty())
        j["warnings"] = study.warnings;
    if (const Propagation* p = study.propagation.get())
        j["propagation"] = {{"limit", p->limit->key},
                            {"rate", p->rate == RateModel::own ? "own model" : rate_kind(p->rate).key},
                            {"failure", p->limit->reached}};
    return j;
}


}  // namespace

// Builds the whole text in memory. Keys appear in the order they are first set, so moving a block
// here reorders the file. The workbook's summary sheet cites these keys by path, such as
// /result/mean, and has to be changed along with them.
std::string summary_text(const StudyReport& r)
{
    const ExportInfo& info = *r.study->export_info;
    Json curve = Json::array();
    for (const CurvePoint& c : r.curve)
        curve.push_back({{"t_years", json_number(c.t)}, {"Pf", json_number(c.pf)}, {"beta", json_number(c.beta)},
                         {"Pf_low", json_number(c.pf_low)}, {"Pf_high", json_number(c.pf_high)},
                         {"Pf_cov", json_number(c.cov)}, {"valid_samples", c.valid}});
    // sensitivity[s] belongs to study.random[s]. The loop runs over the sensitivities, so where
    // none were computed the object is simply empty.
    Json sensitivity = Json::object();
    for (std::size_t s = 0; s < r.sensitivity.size(); ++s)
        sensitivity[r.study->random[s].row.symbol] = json_number(r.sensitivity[s]);
    Json summary = {{"study", study_json(r)}};
    if (r.identity)
        summary["run"] = {{"study_file", r.identity->study.path},   {"study_sha256", r.identity->study.sha256},
                          {"plugin_file", r.identity->plugin.path}, {"plugin_sha256", r.identity->plugin.sha256},
                          {"durhost_version", r.identity->version}, {"date", r.identity->date}};
    // With FORM and its kin alone, the result, curve and sensitivity keys are missing altogether,
    // not null.
    if (r.sampled) {
        summary["result"] = {{"unit", info.unit},           {"mean", json_number(r.result.mean)},
                             {"sd", json_number(r.result.sd)}, {"q05", json_number(r.result.q05)},
                             {"q50", json_number(r.result.q50)}, {"q95", json_number(r.result.q95)},
                             {"count", r.result.count}};
        // Only a study that set a target, on a time grid, reports on it here; a limit state's
        // answer goes under "probability". The empty test must stay ahead of curve.back().
        if (r.study->target_cov > 0.0 && info.kind != ResultKind::limit_state && !r.curve.empty()) {
            // At the last time: reached by stopping early (Monte Carlo), or
            // by all the samples (a Latin hypercube).
            const bool reached = r.precision ? r.precision->reached : r.curve.back().cov <= r.study->target_cov;
            // Without a precision record the last time's cov decides: against a target of 0.05, a
            // cov of 0.04 gives true and 0.06 false. A NaN cov compares false and so counts as not
            // reached.
            summary["result"]["target_cov_reached"] = reached;
            summary["result"]["samples"] = r.used_samples;
            summary["result"]["calls"] = r.calls;
        }
        if (info.kind != ResultKind::limit_state) {
            summary["curve"] = curve;
            // Null says that no time on the grid had beta below the target.
            summary["first_time_below_target"] =
                r.first_below_target ? Json(*r.first_below_target) : Json(nullptr);
        }
        summary["sensitivity"] = sensitivity;
        summary["sensitivity_of"] = r.sensitivity_basis;
        if (r.sampled_inputs) {
            Json sampled = Json::object();
            for (std::size_t j = 0; j < r.study->random.size(); ++j)
                sampled[r.study->random[j].row.symbol] = {{"mean", json_number(r.sampled_inputs->mean[j])},
                                                          {"sd", json_number(r.sampled_inputs->sd[j])}};
            summary["sampled_inputs"] = sampled;
        }
    }
    if (r.probability) {
        const ProbabilityEstimate& p = *r.probability;
        summary["probability"] = {{"Pf", json_number(p.pf)},         {"beta", json_number(p.beta)},
                                  {"Pf_low", json_number(p.pf_low)}, {"Pf_high", json_number(p.pf_high)},
                                  {"cov", json_number(p.cov)},       {"calls", p.calls},
                                  {"target_cov_reached", p.target_reached}};
    }
    // Sections get the whole summary, not a part of it, and run after the core results. The
    // present test comes first because a section may read its results without checking for them,
    // as the subset section does with front().
    for (const ReportSection* section : report_sections())
        if (section->present(r))
            section->summary(r, summary);
    summary["calls"] = {{"evaluations", r.calls},
                        {"reporting_calls", r.reporting_calls},
                        {"nan_results", r.nan_results},
                        {"logs", r.logs}};
    summary["elapsed_seconds"] = json_number(r.elapsed_seconds);
    // Paths are bytes: anything that is not UTF-8 is replaced, so the file
    // is always valid JSON.
    return summary.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void write_summary_json(const std::filesystem::path& dir, const StudyReport& report)
{
    write_file_atomically(dir / "summary.json", summary_text(report));
}

// Unlike the summary's optional keys, interval and at_years are always there, null when the design
// has none. Json::array makes the interval a list of its two bounds, low then high.
void write_design_json(const std::filesystem::path& dir, const DesignSummary& d)
{
    const Json design = {
        {"solve", d.solve},
        {"value", d.value},
        {"interval", d.interval ? Json::array({d.interval->first, d.interval->second}) : Json(nullptr)},
        {"beta", json_number(d.beta)},
        {"target_beta", d.target_beta},
        {"at_years", d.at_years ? Json(*d.at_years) : Json(nullptr)},
        {"method", d.method},
        {"trials", d.trials},
        {"calls", d.calls},
    };
    write_file_atomically(dir / "design.json", design.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

bool on_time_grid(const StudyReport& r) { return r.study->export_info->kind != ResultKind::limit_state; }

bool has_form(const StudyReport& r) { return !r.reliability.empty(); }

// Two conditions: the study asked for SORM, and there is at least one FORM result for it to build
// on.
bool has_sorm(const StudyReport& r) { return !r.reliability.empty() && r.study->analyses.sorm; }

std::size_t sorm_outside_domain(const StudyReport& r)
{
    std::size_t count = 0;
    // The bool adds 0 or 1. Times where SORM did not run are not counted, so the sum can be below
    // the number of times.
    for (const ReliabilityAtTime& at : r.reliability)
        count += at.has_sorm && !sorm_applies(at.sorm);
    return count;
}

// Looks forward for the crossing, then backward for the last converged time. With nothing sampled,
// a target of 3.8 and converged betas of 4.1, 3.6 and 3.2 at 10, 20 and 30 years, it returns the
// entry at 20. The pointer leads into r.reliability and holds only while that vector is unchanged.
const ReliabilityAtTime* shown_design_point(const StudyReport& r)
{
    if (r.reliability.empty())
        return nullptr;
    const double target = r.study->target_beta;
    for (const ReliabilityAtTime& at : r.reliability) {
        // The sampled crossing is matched by exact equality, so first_below_target must be the
        // very same double as the entry's time. Where none matches, the backward search decides.
        const bool crossing = r.sampled ? r.first_below_target && at.t == *r.first_below_target
                                        : at.form.converged && at.form.beta < target;
        // The sampled crossing says nothing about FORM, which may have failed at that time; its
        // design point would then mean nothing, so the search goes on.
        if (crossing && at.form.converged)
            return &at;
    }
    for (auto at = r.reliability.rbegin(); at != r.reliability.rend(); ++at)
        if (at->form.converged)
            return &*at;
    return nullptr;
}

void write_curve_csv(const std::filesystem::path& dir, const StudyReport& r)
{
    if (r.study->export_info->kind == ResultKind::limit_state)
        return;  // one Pf, in summary.json
    const std::vector<ResultColumn> columns = result_columns(r);
    std::ostringstream out;
    for (std::size_t c = 0; c < columns.size(); ++c)
        out << (c ? "," : "") << columns[c].name;
    out << '\n';
    for (std::size_t k = 0; k < result_rows(r); ++k) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // A missing figure leaves its field empty but keeps the comma, as in "10,,3.5", so
            // later columns do not shift.
            const std::optional<double> v = columns[c].value(r, k);
            out << (c ? "," : "") << (v ? format_number(*v) : std::string());
        }
        out << '\n';
    }
    write_file_atomically(dir / "curve.csv", out.str());
}

// One row per sample: the inputs, then the result. The header follows study.random and the rows
// follow samples.inputs, so the two must agree in number and order.
void write_samples_csv(const std::filesystem::path& dir, const Study& study, const SampleSet& samples,
                       const Ordering& results)
{
    // Streamed row by row, not gathered in a string as curve.csv is, so the text held in memory
    // does not grow with the number of samples. The commit comes only after the last row.
    AtomicFile file(dir / "samples.csv");
    std::ofstream& out = file.stream();
    for (const RandomInput& ri : study.random)
        out << csv_field(ri.row.symbol) << ',';
    out << "result\n";
    // Seventeen significant digits bring back the exact double when read. The longest such number,
    // like -1.7976931348623157e+308, takes 24 characters; with the separator and the closing zero
    // that is 26 of the 32.
    char text[32];
    SampleReader reader(study, samples);
    for (std::size_t i = 0; i < samples.count; ++i) {
        for (std::size_t j = 0; j < samples.inputs.size(); ++j) {
            std::snprintf(text, sizeof text, "%.17g,", reader.value(j, i));
            out << text;
        }
        std::snprintf(text, sizeof text, "%.17g\n", results.value(i));
        out << text;
    }
    file.commit();
}

}  // namespace dur::host
