#include "report/study_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "report/reliability_figures.h"
#include "report/result_columns.h"
#include "sampling/sample_reader.h"

namespace dur::host {
namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity: those are null.
Json json_number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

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
    if (f.best) {
        Json candidates = Json::array();
        for (const DistributionFit& c : f.candidates)
            candidates.push_back({{"dist", c.kind}, {"aic", json_number(c.aic)}});
        j["candidates"] = candidates;
    }
    return j;
}

Json study_json(const StudyReport& r)
{
    const Study& study = *r.study;
    const ExportInfo& info = *study.export_info;
    Json inputs = Json::object();
    for (std::size_t p = 0; p < info.layout.size(); ++p) {
        const InputRow& row = info.layout[p];
        const RandomInput* random = study.random_at(row.position);
        if (random == nullptr) {
            inputs[row.symbol] = json_number(study.fixed[p]);
            continue;
        }
        Json d = {{"dist", random->distribution.kind()}};
        for (const auto& [name, value] : random->distribution.quoted_parameters())
            d[name] = json_number(value);
        if (random->fit)
            d["fitted"] = fit_json(*random->fit);
        inputs[row.symbol] = d;
    }
    Json correlations = Json::array();
    for (const Correlation& c : study.correlations)
        correlations.push_back({{"inputs", {study.random[c.first].row.symbol, study.random[c.second].row.symbol}},
                                {c.pearson ? "pearson" : "rank", c.value}});
    return {
        {"file", study.file},
        {"export", info.name},
        {"result", result_kind_name(info.kind)},
        {"samples", study.samples},
        {"method", study.method->name},
        {"seed", study.seed},
        {"target_beta", json_number(study.target_beta)},
        {"time", {{"start", study.time.start}, {"end", study.time.end}, {"step", study.time.step}}},
        {"inputs", inputs},
        {"correlations", correlations},
        {"threads", r.threads},
    };
}


Json by_symbol(const Study& study, const std::vector<double>& values)
{
    Json j = Json::object();
    for (std::size_t k = 0; k < values.size(); ++k)
        j[study.random[k].row.symbol] = json_number(values[k]);
    return j;
}

Json form_json(const StudyReport& r)
{
    const Study& study = *r.study;
    // A limit state has no time: its one entry has no t_years.
    const bool timed = study.export_info->kind != ResultKind::limit_state;
    auto when = [timed](double t) { return timed ? Json{{"t_years", t}} : Json::object(); };
    Json form = Json::array();
    for (const ReliabilityAtTime& at : r.reliability) {
        const FormResult& f = at.form;
        std::vector<double> squares;
        for (double a : f.alpha)
            squares.push_back(a * a);
        Json entry = when(at.t);
        entry.update({{"beta", f.converged ? json_number(f.beta) : Json(nullptr)},
                      {"Pf", f.converged ? json_number(f.pf) : Json(nullptr)},
                      {"converged", f.converged},
                      {"iterations", f.iterations},
                      {"calls", f.calls}});
        if (f.converged) {
            entry["design_point"] = by_symbol(study, f.x);
            entry["alpha"] = by_symbol(study, f.alpha);
            entry["importance"] = by_symbol(study, squares);
            entry["partial_factors"] = by_symbol(study, at.partial_factors);
        }
        form.push_back(entry);
    }
    return form;
}

// A method's figures at each time it ran; empty when it ran nowhere.
Json method_json(const StudyReport& r, const ReliabilityMethod& method)
{
    const bool timed = r.study->export_info->kind != ResultKind::limit_state;
    Json list = Json::array();
    for (const ReliabilityAtTime& at : r.reliability) {
        if (!method.ran(at))
            continue;
        Json entry = timed ? Json{{"t_years", at.t}} : Json::object();
        for (const ReliabilityFigure& figure : method.figures) {
            const double v = figure.value(at);
            switch (figure.type) {
            case ReliabilityFigure::Type::number: entry[figure.name] = json_number(v); break;
            case ReliabilityFigure::Type::count: entry[figure.name] = static_cast<std::uint64_t>(v); break;
            case ReliabilityFigure::Type::flag: entry[figure.name] = v != 0.0; break;
            }
        }
        list.push_back(entry);
    }
    return list;
}

Json evidence_json(const Evidence& e)
{
    Json j = {{"kind", e.kind->name}, {"age_years", e.age}};
    for (const EvidenceField& field : e.kind->fields)
        j[field.key] = e.*field.member;
    j["source"] = e.source;
    return j;
}

// The results under the evidence; values withheld (null) when the weights
// collapsed.
Json updated_json(const StudyReport& r)
{
    const Study& study = *r.study;
    const UpdatedResults& u = *r.updated;
    Json curve = Json::array();
    for (std::size_t k = 0; k < r.curve.size(); ++k) {
        const bool given = !u.collapsed;
        curve.push_back({{"t_years", r.curve[k].t},
                         {"Pf", given ? json_number(u.curve[k].pf) : Json(nullptr)},
                         {"beta", given ? json_number(u.curve[k].beta) : Json(nullptr)}});
    }
    Json evidence = Json::array();
    for (const Evidence& e : study.evidence)
        evidence.push_back(evidence_json(e));
    Json inputs = Json::object();
    for (std::size_t j = 0; j < study.random.size(); ++j)
        inputs[study.random[j].row.symbol] =
            u.collapsed ? Json{{"mean", nullptr}, {"sd", nullptr}, {"prior_mean", nullptr}, {"prior_sd", nullptr}}
                        : Json{{"mean", json_number(u.inputs.mean[j])},
                               {"sd", json_number(u.inputs.sd[j])},
                               {"prior_mean", json_number(u.prior_inputs.mean[j])},
                               {"prior_sd", json_number(u.prior_inputs.sd[j])}};
    Json j = {{"method", u.method},
              {"log_evidence", json_number(u.log_evidence)},
              {"curve", curve},
              {"effective_samples", json_number(u.effective_samples)},
              {"collapsed", u.collapsed},
              {"evidence", evidence},
              {"last_inspection_years", u.last_inspection},
              {"first_below_target_years",
               !u.collapsed && u.first_below_target ? Json(*u.first_below_target) : Json(nullptr)},
              {"residual_service_life_years",
               u.residual_service_life() ? Json(*u.residual_service_life()) : Json(nullptr)},
              {"inputs", inputs}};
    if (u.particles > 0) {
        Json stages = Json::array();
        for (const TemperingStage& stage : u.stages)
            stages.push_back({{"exponent", stage.exponent}, {"acceptance", stage.acceptance}, {"scale", stage.scale}});
        j["posterior"] = {{"particles", u.particles}, {"stages", stages}, {"calls", u.posterior_calls}};
    }
    if (u.collapsed)
        j["warning"] = "the updated values are withheld: " + withheld_because(u);
    return j;
}

// What the member's map holds, by result kind.
const char* map_value_name(ResultKind kind)
{
    switch (kind) {
    case ResultKind::depth:
        return "first_failed_years";
    case ResultKind::initiation_time:
        return "initiation_years";
    case ResultKind::limit_state:
        break;
    }
    return "g";
}

Json member_json(const StudyReport& r)
{
    const Study& study = *r.study;
    const Member& member = *study.member;
    const MemberResults& m = *r.member;
    const FieldGrid& grid = member.covariance.grid;
    const bool timed = study.export_info->kind != ResultKind::limit_state;
    Json fields = Json::array();
    for (std::size_t i : member.fields)
        fields.push_back(study.random[i].row.symbol);
    Json method = {{"name", field_method_name(m.plan.method)}};
    switch (m.plan.method) {
    case FieldMethod::cholesky:
        break;
    case FieldMethod::circulant:
        method["embedding"] = {m.plan.embedding_columns, m.plan.embedding_rows};
        break;
    case FieldMethod::karhunen_loeve:
        method["terms"] = m.plan.terms;
        method["kept_variance"] = json_number(m.plan.kept_share);
        method["asked_variance"] = member.covariance.kl_share;
        break;
    }
    Json extent = Json::array();
    for (const ExtentPoint& p : m.curve) {
        Json entry = timed ? Json{{"t_years", p.t}} : Json::object();
        entry.update({{"mean", json_number(p.extent.mean)},
                      {"sd", json_number(p.extent.sd)},
                      {"q05", json_number(p.extent.q05)},
                      {"q50", json_number(p.extent.q50)},
                      {"q95", json_number(p.extent.q95)},
                      {"realisations", p.extent.count}});
        Json exceed = Json::object();
        for (std::size_t j = 0; j < member.extent_thresholds.size(); ++j)
            exceed[quoted_number(member.extent_thresholds[j])] = json_number(p.exceed[j]);
        entry["P_exceed"] = exceed;
        extent.push_back(entry);
    }
    Json j = {{"length", member.length},
              {"width", member.width},
              {"cell", grid.spacing},
              {"columns", grid.columns},
              {"rows", grid.rows},
              {"cells", grid.cells()},
              {"fields", fields},
              {"correlation", field_correlation_name(member.covariance.kind)},
              {"correlation_length", member.covariance.length},
              {"realisations", m.realisations},
              {"field_method", method},
              {"extent_thresholds", member.extent_thresholds},
              {"target_Pf", json_number(m.target_pf)},
              {"extent", extent}};
    if (timed) {
        Json first = Json::object();
        for (std::size_t t = 0; t < member.extent_thresholds.size(); ++t)
            first[quoted_number(member.extent_thresholds[t])] =
                m.first_exceeding[t] ? Json(*m.first_exceeding[t]) : Json(nullptr);
        j["first_exceeding_target_years"] = first;
    }
    j["calls"] = m.calls;
    j["nan_cells"] = m.nan_cells;
    if (!m.map.empty())
        j["map"] = {{"file", "member_map.csv"}, {"value", map_value_name(study.export_info->kind)}};
    return j;
}

Json sobol_output_json(const Study& study, const SobolOutput& o)
{
    Json indices = Json::array();
    for (const SobolIndex& index : o.indices) {
        Json inputs = Json::array();
        for (std::size_t j : index.inputs)
            inputs.push_back(study.random[j].row.symbol);
        indices.push_back({{"inputs", inputs},
                           {"first", json_number(index.first)},
                           {"first_low", json_number(index.first_low)},
                           {"first_high", json_number(index.first_high)},
                           {"total", json_number(index.total)},
                           {"total_low", json_number(index.total_low)},
                           {"total_high", json_number(index.total_high)}});
    }
    return {{"of", o.of},
            {"mean", json_number(o.mean)},
            {"variance", json_number(o.variance)},
            {"rows", o.rows},
            {"indices", indices}};
}

Json sobol_json(const StudyReport& r)
{
    const Study& study = *r.study;
    const SobolResult& s = *r.sobol;
    Json j = {{"estimator", sobol_estimator_name(study.sobol.estimator)},
              {"samples", study.sobol.samples},
              {"bootstrap", study.sobol.bootstrap},
              {"at_years", s.at ? Json(*s.at) : Json(nullptr)},
              {"calls", s.calls},
              {"result", sobol_output_json(study, s.result)},
              {"failure", sobol_output_json(study, s.failure)}};
    if (s.grouped)
        j["note"] = "inputs that the study correlates are indexed as one group (Jacques, Lavergne and Devictor "
                    "2006): a single correlated input has no index of its own";
    if (!(s.failure.variance > 0.0))
        j["warning"] = "the failure indicator does not vary over the design (no sample failed, or every one): its "
                       "indices are undefined";
    return j;
}

Json subset_entry_json(const SubsetAtTime& at, bool timed)
{
    const SubsetResult& s = at.result;
    Json levels = Json::array();
    for (const SubsetLevel& level : s.levels)
        levels.push_back({{"threshold", json_number(level.threshold)},
                          {"p", json_number(level.probability)},
                          {"cov", json_number(level.cov)}});
    Json j = timed ? Json{{"t_years", at.t}} : Json::object();
    j.update({{"finished", s.finished},
              {"Pf", s.finished ? json_number(s.pf) : Json(nullptr)},
              {"beta", s.finished ? json_number(s.beta) : Json(nullptr)},
              {"cov", s.finished ? json_number(s.cov) : Json(nullptr)},
              {"levels", levels},
              {"calls", s.calls}});
    if (!s.finished)
        j["warning"] = s.stopped_because;
    return j;
}

Json subset_json(const StudyReport& r)
{
    const bool timed = r.study->export_info->kind != ResultKind::limit_state;
    if (!timed)
        return subset_entry_json(r.subset.front(), false);
    Json list = Json::array();
    for (const SubsetAtTime& at : r.subset)
        list.push_back(subset_entry_json(at, true));
    return list;
}

}  // namespace

void write_member_map_csv(const std::filesystem::path& dir, const StudyReport& r)
{
    const FieldGrid& grid = r.study->member->covariance.grid;
    const std::vector<double>& map = r.member->map;
    std::ostringstream out;
    out << "x_m,y_m," << map_value_name(r.study->export_info->kind) << '\n';
    for (std::size_t c = 0; c < map.size(); ++c) {
        const double x = (static_cast<double>(c % grid.columns) + 0.5) * grid.spacing;
        const std::size_t row = c / grid.columns;
        const double y = (static_cast<double>(row) + 0.5) * grid.spacing;
        out << format_number(x) << ',' << format_number(y) << ','
            << (std::isnan(map[c]) ? std::string() : format_number(map[c])) << '\n';
    }
    write_file_atomically(dir / "member_map.csv", out.str());
}

std::string summary_text(const StudyReport& r)
{
    const ExportInfo& info = *r.study->export_info;
    Json curve = Json::array();
    for (const CurvePoint& c : r.curve)
        curve.push_back({{"t_years", json_number(c.t)}, {"Pf", json_number(c.pf)}, {"beta", json_number(c.beta)},
                         {"Pf_low", json_number(c.pf_low)}, {"Pf_high", json_number(c.pf_high)},
                         {"Pf_cov", json_number(c.cov)}, {"valid_samples", c.valid}});
    Json sensitivity = Json::object();
    for (std::size_t s = 0; s < r.sensitivity.size(); ++s)
        sensitivity[r.study->random[s].row.symbol] = json_number(r.sensitivity[s]);
    Json summary = {{"study", study_json(r)}};
    if (r.identity)
        summary["run"] = {{"study_file", r.identity->study.path},   {"study_sha256", r.identity->study.sha256},
                          {"plugin_file", r.identity->plugin.path}, {"plugin_sha256", r.identity->plugin.sha256},
                          {"durhost_version", r.identity->version}, {"date", r.identity->date}};
    if (r.sampled) {
        summary["result"] = {{"unit", info.unit},           {"mean", json_number(r.result.mean)},
                             {"sd", json_number(r.result.sd)}, {"q05", json_number(r.result.q05)},
                             {"q50", json_number(r.result.q50)}, {"q95", json_number(r.result.q95)},
                             {"count", r.result.count}};
        if (r.study->target_cov > 0.0 && info.kind != ResultKind::limit_state && !r.curve.empty()) {
            // At the last time: reached by stopping early (Monte Carlo), or
            // by all the samples (a Latin hypercube).
            const bool reached = r.precision ? r.precision->reached : r.curve.back().cov <= r.study->target_cov;
            summary["result"]["target_cov_reached"] = reached;
            summary["result"]["samples"] = r.used_samples;
            summary["result"]["calls"] = r.calls;
        }
        if (info.kind != ResultKind::limit_state) {
            summary["curve"] = curve;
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
    if (!r.reliability.empty()) {
        summary["form"] = form_json(r);
        for (const ReliabilityMethod& method : reliability_methods())
            if (Json figures = method_json(r, method); !figures.empty())
                summary[method.key] = figures;
    }
    if (r.updated)
        summary["updated"] = updated_json(r);
    if (r.member)
        summary["member"] = member_json(r);
    if (r.sobol)
        summary["sobol"] = sobol_json(r);
    if (!r.subset.empty())
        summary["subset"] = subset_json(r);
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

bool has_form(const StudyReport& r) { return !r.reliability.empty(); }

bool has_sorm(const StudyReport& r) { return !r.reliability.empty() && r.study->analyses.sorm; }

std::size_t sorm_outside_domain(const StudyReport& r)
{
    std::size_t count = 0;
    for (const ReliabilityAtTime& at : r.reliability)
        count += at.has_sorm && !sorm_applies(at.sorm);
    return count;
}

const ReliabilityAtTime* shown_design_point(const StudyReport& r)
{
    if (r.reliability.empty())
        return nullptr;
    const double target = r.study->target_beta;
    for (const ReliabilityAtTime& at : r.reliability) {
        const bool crossing = r.sampled ? r.first_below_target && at.t == *r.first_below_target
                                        : at.form.converged && at.form.beta < target;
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
            const std::optional<double> v = columns[c].value(r, k);
            out << (c ? "," : "") << (v ? format_number(*v) : std::string());
        }
        out << '\n';
    }
    write_file_atomically(dir / "curve.csv", out.str());
}

void write_samples_csv(const std::filesystem::path& dir, const Study& study, const SampleSet& samples,
                       const Ordering& results)
{
    AtomicFile file(dir / "samples.csv");
    std::ofstream& out = file.stream();
    for (const RandomInput& ri : study.random)
        out << ri.row.symbol << ',';
    out << "result\n";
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
