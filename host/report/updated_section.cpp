// The results updated by the evidence (weighting, or posterior sampling by
// tempering): Pf and beta updated over time, the inputs before and after,
// the evidence itself and the residual service life. Withheld where the
// evidence left too few effective samples.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/evidence_summary.h"
#include "report/console_text.h"
#include "report/html_cells.h"
#include "report/report_section.h"

namespace dur::host {
namespace {

// The fields come from the kind's own table of keys and member pointers, so a kind with other
// fields needs no change here. They lie flat beside kind, age_years and source; as source is
// assigned last, it would replace a field of the same key.
Json evidence_json(const Evidence& e)
{
    Json j = {{"kind", e.kind->name}, {"age_years", e.age}};
    for (const EvidenceField& field : e.kind->fields)
        j[field.key] = e.*field.member;
    j["source"] = e.source;
    return j;
}

// Needs r.updated to hold a value, which present() tells. The keys stay the same when the results
// are withheld, with null in place of the figures, so a reader finds one shape in both cases. The
// pointers in the HTML and in the workbook spell out these keys, so renaming one here means
// renaming it there too.
Json updated_json(const StudyReport& r)
{
    const Study& study = *r.study;
    const UpdatedResults& u = *r.updated;
    Json curve = Json::array();
    // The times come from the study's own curve and the figures from the updated one at the same
    // k, so the two must run over the same grid. When collapsed, u.curve is not indexed at all and
    // may be empty.
    for (std::size_t k = 0; k < r.curve.size(); ++k) {
        const bool given = !u.collapsed;
        curve.push_back({{"t_years", r.curve[k].t},
                         {"Pf", given ? json_number(u.curve[k].pf) : Json(nullptr)},
                         {"beta", given ? json_number(u.curve[k].beta) : Json(nullptr)}});
    }
    Json evidence = Json::array();
    for (const Evidence& e : study.evidence)
        evidence.push_back(evidence_json(e));
    // Keyed by symbol, but read by position: entry j of the four mean and sd vectors belongs to
    // study.random[j]. When collapsed the vectors are not touched, and the prior figures are
    // nulled along with the updated ones.
    Json inputs = Json::object();
    for (std::size_t j = 0; j < study.random.size(); ++j)
        inputs[study.random[j].row.symbol] =
            u.collapsed ? Json{{"mean", nullptr}, {"sd", nullptr}, {"prior_mean", nullptr}, {"prior_sd", nullptr}}
                        : Json{{"mean", json_number(u.inputs.mean[j])},
                               {"sd", json_number(u.inputs.sd[j])},
                               {"prior_mean", json_number(u.prior_inputs.mean[j])},
                               {"prior_sd", json_number(u.prior_inputs.sd[j])}};
    // The count of effective samples, the log evidence and the evidence items are given even when
    // collapsed, since they show why the rest is withheld. A time that does not exist is null, not
    // zero: a residual life of 0 is a result of its own.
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
    // Without particles the key "posterior" is absent altogether, not null. The workbook makes the
    // same test before it points to /updated/posterior.
    if (u.particles > 0) {
        Json stages = Json::array();
        for (const TemperingStage& stage : u.stages)
            stages.push_back({{"exponent", stage.exponent}, {"acceptance", stage.acceptance}, {"scale", stage.scale}});
        j["posterior"] = {{"particles", u.particles}, {"stages", stages}, {"calls", u.posterior_calls}};
    }
    // Present only when the results are withheld; the workbook's row "updated results" points here
    // in just that case.
    if (u.collapsed)
        j["warning"] = "the updated values are withheld: " + withheld_because(u);
    return j;
}

// The member pointer selects pf or beta, so both columns share one rule for withholding. The test
// for collapsed must come before the curve is indexed. An empty result becomes an empty cell in
// the workbook's curve sheet.
std::optional<double> updated_value(const StudyReport& r, std::size_t k, double UpdatedCurvePoint::*figure)
{
    if (r.updated->collapsed)
        return std::nullopt;
    return column_value(true, r.updated->curve[k].*figure);
}

// What the evidence changed: the residual service life, or why nothing is
// said of it.
void print_updated(const StudyReport& report)
{
    const UpdatedResults& u = *report.updated;
    const Study& study = *report.study;
    std::printf("updated with %zu items of evidence (the last inspection at %g years): %.0f effective samples of %zu\n",
                study.evidence.size(), u.last_inspection, u.effective_samples, report.used_samples);
    if (u.particles > 0) {
        // The two start at the wrong ends of the range 0 to 1, so that the first stage replaces
        // both. Stages of 0.31 and 0.24 give low 0.31 then 0.24, and high 0.31 throughout.
        double low = 1.0, high = 0.0;
        for (const TemperingStage& stage : u.stages) {
            low = std::min(low, stage.acceptance);
            high = std::max(high, stage.acceptance);
        }
        std::printf("posterior sampling: %zu particles in %zu tempering stages", u.particles, u.stages.size());
        // With no stages low and high would still be 1.00 and 0.00, so the range is left out.
        if (!u.stages.empty())
            std::printf(" (acceptance %.2f to %.2f)", low, high);
        std::printf(", %llu calls\n", static_cast<unsigned long long>(u.posterior_calls));
    }
    // Stands before the test for collapsed, so the likelihood is printed even when the updated
    // results are withheld; a value that is not finite drops the line.
    if (std::isfinite(u.log_evidence))
        std::printf("log marginal likelihood of the evidence: %.4f (%s)\n", u.log_evidence, u.method);
    // Everything below reads the residual service life, so a withheld result must leave here.
    if (u.collapsed) {
        std::printf("warning: %s; the updated results are left empty\n", withheld_because(u).c_str());
        return;
    }
    // Without an end of service only a lower bound can be given: the span from the last inspection
    // to the end of the curve. A curve to 100 years and an inspection at 30 give "more than 70
    // years"; an inspection at 110 would give -10, which is raised to 0. The curve must not be
    // empty, as its last point is read. Where there is an end, a residual life of exactly 0 is
    // worded as none.
    if (!u.end_of_service)
        std::printf("residual service life: more than %g years (the updated beta stays above the target %g up to "
                    "t = %g years)\n",
                    std::max(0.0, report.curve.back().t - u.last_inspection), study.target_beta, report.curve.back().t);
    else if (*u.residual_service_life() == 0.0)
        std::printf("residual service life: none (the updated beta is below the target %g at the last inspection, "
                    "t = %g years)\n",
                    study.target_beta, u.last_inspection);
    else
        std::printf("residual service life: %g years (the updated beta falls below the target %g at t = %g years)\n",
                    *u.residual_service_life(), study.target_beta, *u.end_of_service);
}

// The evidence item by item; too many to read one by one, their counts and
// ranges.
void evidence_table(const Study& study, std::ostream& out)
{
    // The limit itself still gets the full list; one item more switches to the grouped table
    // below.
    if (study.evidence.size() <= listed_evidence_rows) {
        out << "<table>\n<tr><th>evidence</th><th>age (years)</th><th>what was found</th><th>given in</th></tr>\n";
        for (const Evidence& e : study.evidence) {
            const std::string found = e.kind->found(e);
            out << "<tr>" << text_cell(e.kind->name) << "<td class=\"n\">" << printed("%g", e.age) << "</td>"
                << text_cell(found) << text_cell(e.source) << "</tr>\n";
        }
        out << "</table>\n";
        return;
    }
    // The note holds because updated_json and sheets() write each item whatever the count;
    // shortening either of them would make it untrue.
    out << "<p>" << study.evidence.size()
        << " items of evidence, summarised below; each is listed in summary.json (/updated/evidence) and in "
           "the workbook's sheet updated.</p>\n"
        << "<table>\n<tr><th>evidence</th><th>age (years)</th><th>items</th><th>what was found</th></tr>\n";
    for (const EvidenceGroup& g : evidence_groups(study.evidence, listed_evidence_rows)) {
        // A group whose items share one age shows it once: 12 and 12 give "12", while 12 and 30
        // give "12 to 30".
        const std::string ages = g.first_age == g.last_age
                                     ? printed("%g", g.first_age)
                                     : printed("%g", g.first_age) + " to " + printed("%g", g.last_age);
        out << "<tr>" << text_cell(g.kind->name) << "<td class=\"n\">" << ages << "</td><td class=\"n\">" << g.count
            << "</td>" << text_cell(g.found) << "</tr>\n";
    }
    out << "</table>\n";
}

// Puts the updated results into each form of the report: JSON, result columns, console, HTML and
// workbook. Apart from columns(), which only registers functions, the methods that write read
// r.updated without testing it, so a caller asks present() first, as write_workbook does. Withheld
// results are handled in two ways: the result columns stay with empty values, while the console
// and HTML tables drop theirs. The class holds no data, so the order of calls does not matter.
class Updated final : public ReportSection {
public:
    bool present(const StudyReport& r) const override { return r.updated.has_value(); }

    void summary(const StudyReport& r, Json& summary) const override { summary["updated"] = updated_json(r); }

    // The columns are added whether or not the results are withheld, so the set of columns does
    // not depend on how the updating went; updated_value leaves the values empty instead.
    void columns(const StudyReport&, std::vector<ResultColumn>& columns) const override
    {
        // The function captures nothing and takes the report as an argument, so it holds no
        // reference to the report for which the columns were listed.
        columns.push_back({"Pf_updated", [](const StudyReport& r, std::size_t k) {
                               return updated_value(r, k, &UpdatedCurvePoint::pf);
                           }});
        columns.push_back({"beta_updated", [](const StudyReport& r, std::size_t k) {
                               return updated_value(r, k, &UpdatedCurvePoint::beta);
                           }});
    }

    void console(const StudyReport& r) const override
    {
        // print_updated reads the last point of the time curve, so it is called only for a study
        // on a time grid.
        if (on_time_grid(r))
            print_updated(r);
    }

    // Withheld, the updated columns are left out.
    void console_columns(const StudyReport& r, std::vector<ConsoleColumn>& columns) const override
    {
        // This return also guards the functions below: they index the updated curve without a test
        // for collapsed of their own.
        if (r.updated->collapsed)
            return;
        columns.push_back({"Pf updated", 12, [](const StudyReport& report, std::size_t k) {
                               return format_probability(report.updated->curve[k].pf);
                           }});
        columns.push_back({"beta upd", 8, [](const StudyReport& report, std::size_t k) {
                               return format_beta(report.updated->curve[k].beta);
                           }});
    }

    void html_columns(const StudyReport& r, std::vector<HtmlColumn>& columns) const override
    {
        // As on the console, the cell functions rely on this return and do not test for withheld
        // results themselves.
        if (r.updated->collapsed)
            return;
        // The heading is passed as finished markup, which allows the subscript. The last argument
        // of figure_cell is where summary.json holds the figure: row 3 gives /updated/curve/3/Pf,
        // the same index k with which updated_json fills the array.
        columns.push_back({"<th>P<sub>f</sub> updated</th>", [](const StudyReport& report, std::size_t k) {
                               return figure_cell(report.updated->curve[k].pf, "%.4g",
                                                  "/updated/curve/" + std::to_string(k) + "/Pf");
                           }});
        columns.push_back({"<th>β updated</th>", [](const StudyReport& report, std::size_t k) {
                               return figure_cell(report.updated->curve[k].beta, "%.3f",
                                                  "/updated/curve/" + std::to_string(k) + "/beta");
                           }});
    }

    void html_details(const StudyReport& r, std::ostream& out) const override
    {
        const Study& study = *r.study;
        const UpdatedResults& u = *r.updated;
        // The attribute carries 17 significant digits, enough to restore the double exactly, while
        // the visible text is rounded. Below 1000 four significant digits are shown, so 87.254
        // reads 87.25; from 1000 on whole numbers are, because "%.4g" would turn 12346 into
        // 1.235e+04.
        out << "<h3>Updated with the inspections</h3>\n<p>Effective samples: "
            << "<span data-json=\"/updated/effective_samples\" data-value=\"" << printed("%.17g", u.effective_samples)
            << "\">" << printed(u.effective_samples < 1000.0 ? "%.4g" : "%.0f", u.effective_samples) << "</span> of "
            << r.used_samples << ".</p>\n";
        if (u.particles > 0)
            out << "<p>The posterior was sampled by tempering: " << u.particles << " particles in " << u.stages.size()
                << " stages, " << u.posterior_calls << " calls.</p>\n";
        if (std::isfinite(u.log_evidence))
            out << "<p>Log marginal likelihood of the evidence (" << u.method << "): "
                << "<span data-json=\"/updated/log_evidence\" data-value=\"" << printed("%.17g", u.log_evidence)
                << "\">" << printed("%.4f", u.log_evidence) << "</span>.</p>\n";
        // Without random inputs the table would be a heading with no rows. When collapsed, the
        // means and sds before the updating are left out too, as summary.json has null for them.
        if (!u.collapsed && !study.random.empty()) {
            out << "<table>\n<tr><th>input</th><th>mean before</th><th>mean after</th><th>sd before</th>"
                << "<th>sd after</th></tr>\n";
            for (std::size_t j = 0; j < study.random.size(); ++j) {
                // Built from the symbol just as updated_json keys its inputs; for a symbol D the
                // mean is at /updated/inputs/D/mean.
                const std::string p = "/updated/inputs/" + std::string(study.random[j].row.symbol);
                out << "<tr>" << text_cell(study.random[j].row.symbol)
                    << figure_cell(u.prior_inputs.mean[j], "%.6g", p + "/prior_mean")
                    << figure_cell(u.inputs.mean[j], "%.6g", p + "/mean")
                    << figure_cell(u.prior_inputs.sd[j], "%.4g", p + "/prior_sd")
                    << figure_cell(u.inputs.sd[j], "%.4g", p + "/sd") << "</tr>\n";
            }
            out << "</table>\n";
        }
        // Written even when the results are withheld, since the evidence is input to the updating
        // and not a result of it.
        evidence_table(study, out);
    }

    void html_warnings(const StudyReport& r, std::vector<std::string>& warnings) const override
    {
        // The reason comes from withheld_because, as on the console, in the JSON and in the
        // workbook, so the four agree in wording.
        if (r.updated->collapsed)
            warnings.push_back("The updated results are withheld: " + withheld_because(*r.updated) + ".");
    }

    // One sheet carries two blocks, the figures and below them the evidence items. The order of
    // the writes is the order of the rows: the workbook keeps only the current row, so nothing can
    // be added to an earlier one.
    void sheets(const StudyReport& r, const WorkbookPen& pen) const override
    {
        const UpdatedResults& u = *r.updated;
        Sheet s(pen, "updated");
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
            // A time that does not exist leaves its row out here, where summary.json has a null.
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
        // Leaves an empty row between the figures and the evidence table.
        s.next_row();
        // All kinds of evidence share one table, with a column for each field listed here. With
        // three fields, columns 0 and 1 hold kind and age, 2 to 4 the fields and 5 the source; the
        // titles and the cells below both follow this layout.
        const std::vector<const EvidenceField*> fields = evidence_fields();
        std::vector<std::string> titles = {"evidence", "age_years"};
        for (const EvidenceField* field : fields)
            titles.emplace_back(field->key);
        titles.emplace_back("source");
        s.header(titles);
        for (const Evidence& e : r.study->evidence) {
            s.text(0, e.kind->name);
            s.number(1, e.age);
            // A kind's field is matched to its column by the member it reads, not by its key or
            // its place in the kind's table. Columns for fields that the kind does not have stay
            // empty.
            for (std::size_t c = 0; c < fields.size(); ++c)
                for (const EvidenceField& own : e.kind->fields)
                    if (own.member == fields[c]->member)
                        s.number(2 + c, e.*own.member);
            s.text(2 + fields.size(), e.source);
            s.next_row();
        }
    }
};

const Updated updated{};

}  // namespace

// The class and its object are local to this file; other files reach the section through this
// reference, as a plain ReportSection.
extern const ReportSection& updated_section;
const ReportSection& updated_section = updated;

}  // namespace dur::host
