// FORM at each time, with SORM and importance sampling where they ran: the
// design point at the crossing of the target (or the last time FORM
// converged), beta_form and beta_sorm in the curve, a sheet for FORM and
// one for each method that ran.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/console_text.h"
#include "report/html_cells.h"
#include "report/reliability_figures.h"
#include "report/report_section.h"

namespace dur::host {
namespace {

std::size_t unconverged_times(const StudyReport& r)
{
    // The count is shown against reliability.size(), so three failures in twenty entries read "at
    // 3 of 20 times". std::count_if returns a signed type, hence the cast.
    return static_cast<std::size_t>(std::count_if(r.reliability.begin(), r.reliability.end(),
                                                  [](const ReliabilityAtTime& at) { return !at.form.converged; }));
}

// A limit state has no time: its one entry has no t_years.
Json form_json(const StudyReport& r)
{
    const Study& study = *r.study;
    const bool timed = on_time_grid(r);
    Json form = Json::array();
    // Every time gets an entry, converged or not, so an entry's position in this array equals its
    // index in r.reliability. The "/form/<index>/..." paths built for report.html rely on that;
    // skipping a time here would make them point at the wrong entry.
    for (const ReliabilityAtTime& at : r.reliability) {
        const FormResult& f = at.form;
        std::vector<double> squares;
        // The importance of an input is its squared alpha, which drops the sign: alphas of 0.6 and
        // -0.8 give importances of 0.36 and 0.64.
        for (double a : f.alpha)
            squares.push_back(a * a);
        Json entry = timed ? Json{{"t_years", at.t}} : Json::object();
        // A time without convergence keeps its iterations and calls, which tell what the search
        // cost, while beta and Pf become null so that the last iterate is not taken for an answer.
        entry.update({{"beta", f.converged ? json_number(f.beta) : Json(nullptr)},
                      {"Pf", f.converged ? json_number(f.pf) : Json(nullptr)},
                      {"converged", f.converged},
                      {"iterations", f.iterations},
                      {"calls", f.calls}});
        // These four keys are left out altogether, not set to null, when FORM did not converge, so
        // a reader has to check "converged" before looking for them.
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
    const bool timed = on_time_grid(r);
    Json list = Json::array();
    // Times where the method did not run are skipped, so unlike the "form" array a position here
    // need not match the index in r.reliability; on a time grid t_years identifies the entry.
    for (const ReliabilityAtTime& at : r.reliability) {
        if (!method.ran(at))
            continue;
        Json entry = timed ? Json{{"t_years", at.t}} : Json::object();
        for (const ReliabilityFigure& figure : method.figures) {
            const double v = figure.value(at);
            // Each figure arrives as a double and its type picks the JSON kind: a count of 1200.0
            // is stored as the integer 1200, and a flag of 1.0 as true. Counts pass through double
            // exactly up to 2^53.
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

// A limit state: FORM's one answer with SORM and importance sampling.
void print_limit_state(const StudyReport& report)
{
    // The list must not be empty here, since front() on an empty vector is undefined.
    const ReliabilityAtTime& r = report.reliability.front();
    // Without convergence the function stops here, so neither SORM nor importance sampling is
    // printed.
    if (!r.form.converged) {
        std::printf("warning: FORM did not converge; no FORM result is given\n");
        return;
    }
    print_design_point(*report.study, r);
    // SORM may have run and still give nothing usable, so there are three outcomes: its betas, a
    // warning that it does not apply, or no line at all when it did not run.
    if (r.has_sorm && sorm_applies(r.sorm))
        std::printf("SORM: beta = %.4f (Breitung), %.4f (Hohenbichler-Rackwitz), %.4f (Tvedt)\n",
                    r.sorm.beta_breitung, r.sorm.beta_hohenbichler, r.sorm.beta_tvedt);
    else if (r.has_sorm)
        std::printf("warning: SORM does not apply here (FORM's beta %.4f is not above 0, where its "
                    "formulas hold): no SORM result is given\n", r.form.beta);
    if (r.has_importance)
        std::printf("importance sampling: Pf = %.6g, beta = %.4f, CoV %.3f from %llu calls\n", r.importance.pf,
                    r.importance.beta, r.importance.cov, static_cast<unsigned long long>(r.importance.calls));
}

// One row per time and input: FORM's design point and what follows from it.
void form_sheet(const StudyReport& r, const WorkbookPen& pen)
{
    const Study& study = *r.study;
    Sheet s(pen, "form");
    s.widths(10, 14);
    s.header({"t_years", "beta", "Pf", "converged", "input", "design value", "alpha", "importance",
              "partial factor"});
    for (const ReliabilityAtTime& at : r.reliability) {
        const FormResult& f = at.form;
        // An unconverged time takes a single row with just its time and "no", instead of one row
        // per input. With four inputs and three times, one of them unconverged, the sheet has 4 +
        // 1 + 4 = 9 rows below the header.
        if (!f.converged) {
            s.number(0, at.t);
            s.text(3, "no");
            s.next_row();
            continue;
        }
        // The design values, alphas and partial factors are read by the input's position in
        // study.random, so each must hold one value per random input in that same order. Time,
        // beta and Pf are repeated on every row, which leaves each row complete by itself.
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
void method_sheet(const StudyReport& r, const WorkbookPen& pen, const ReliabilityMethod& method)
{
    const bool timed = on_time_grid(r);
    Sheet s(pen, method.key);
    s.widths(12, 16);
    // The titles and the rows below are built from the same two steps, an optional time and then
    // the figures in table order, and must stay in step. On a time grid t_years is column 0 and
    // the first figure column 1; for a limit state the first figure moves to column 0.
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

// Holds no data: each call reads the report it is given, so one const object is enough. The column
// callbacks use their row number directly as an index into report.reliability, which therefore
// needs an entry for every row of the table, in the same order.
class Reliability final : public ReportSection {
public:
    bool present(const StudyReport& r) const override { return has_form(r); }

    void summary(const StudyReport& r, Json& summary) const override
    {
        summary["form"] = form_json(r);
        // A method that ran nowhere yields an empty array and its key is left out of the summary,
        // whereas "form" is set whenever this section is present.
        for (const ReliabilityMethod& method : reliability_methods())
            if (Json figures = method_json(r, method); !figures.empty())
                summary[method.key] = figures;
    }

    void columns(const StudyReport& r, std::vector<ResultColumn>& columns) const override
    {
        columns.push_back({"beta_form", [](const StudyReport& report, std::size_t k) {
                               const FormResult& f = report.reliability[k].form;
                               // An unconverged time gives an empty value rather than a missing
                               // row, so the column stays aligned with the others.
                               return column_value(f.converged, f.beta);
                           }});
        // Whether the column exists is decided once for the report, and whether a row has a value
        // is decided again per time. Of the three SORM betas the curve carries Breitung's.
        if (has_sorm(r))
            columns.push_back({"beta_sorm", [](const StudyReport& report, std::size_t k) {
                                   const ReliabilityAtTime& at = report.reliability[k];
                                   return column_value(at.has_sorm, at.sorm.beta_breitung);
                               }});
    }

    void console(const StudyReport& report) const override
    {
        if (!on_time_grid(report)) {
            print_limit_state(report);
            return;
        }
        // There may be no design point to show, in which case nothing is printed here and the
        // warning below reports the unconverged times.
        if (const ReliabilityAtTime* shown = shown_design_point(report))
            print_design_point(*report.study, *shown);
        if (const std::size_t unconverged = unconverged_times(report); unconverged > 0)
            std::printf("warning: FORM did not converge at %zu of %zu times; no FORM result is given there\n",
                        unconverged, report.reliability.size());
        if (const std::size_t outside = sorm_outside_domain(report); outside > 0)
            std::printf("warning: SORM does not apply at %zu of %zu times (FORM's beta is not above 0 there, "
                        "where its formulas hold); no SORM result is given there\n",
                        outside, report.reliability.size());
    }

    void console_columns(const StudyReport& r, std::vector<ConsoleColumn>& columns) const override
    {
        columns.push_back({"beta FORM", 9, [](const StudyReport& report, std::size_t k) {
                               const FormResult& f = report.reliability[k].form;
                               return f.converged ? format_beta(f.beta) : std::string("-");
                           }});
        if (has_sorm(r))
            columns.push_back({"beta SORM", 9, [](const StudyReport& report, std::size_t k) {
                                   const ReliabilityAtTime& at = report.reliability[k];
                                   return at.has_sorm ? format_beta(at.sorm.beta_breitung) : std::string("-");
                               }});
    }

    void html_columns(const StudyReport&, std::vector<HtmlColumn>& columns) const override
    {
        columns.push_back({"<th>β FORM</th>", [](const StudyReport& report, std::size_t k) {
                               const FormResult& f = report.reliability[k].form;
                               // NAN stands for "no result" at an unconverged time. The path names
                               // the same number in summary.json, "/form/4/beta" for the fifth
                               // row, and holds because form_json writes an entry for every time.
                               return figure_cell(f.converged ? f.beta : NAN, "%.3f",
                                                  "/form/" + std::to_string(k) + "/beta");
                           }});
    }

    void html_details(const StudyReport& r, std::ostream& out) const override
    {
        const Study& study = *r.study;
        const ReliabilityAtTime* shown = shown_design_point(r);
        // The subtraction recovers the index and is valid because shown points into r.reliability
        // itself; a pointer to a copy would break it. If shown is the fifth element, index is 4
        // and the cells below refer to "/form/4/...". The 0 for null is never used, as the
        // function returns first.
        const std::size_t index = shown != nullptr ? static_cast<std::size_t>(shown - r.reliability.data()) : 0;
        out << "<h3>FORM</h3>\n";
        if (shown == nullptr) {
            out << "<p class=\"none\">FORM did not converge.</p>\n";
            return;
        }
        const std::string at = "/form/" + std::to_string(index);
        out << "<p>Design point" << (on_time_grid(r) ? " at t = " + printed("%g", shown->t) + " years" : std::string())
            << ": β = " << printed("%.4f", shown->form.beta) << " after " << shown->form.iterations
            << " iterations.</p>\n"
            << "<table>\n<tr><th>input</th><th>design value</th><th>α</th><th>importance α²</th>"
            << "<th>partial factor x*/x<sub>k</sub></th></tr>\n";
        // The last part of each path has to match the keys form_json sets: design_point, alpha,
        // importance and partial_factors, each by input symbol. Renaming a key there means
        // changing it here too.
        for (std::size_t j = 0; j < study.random.size(); ++j) {
            const std::string symbol = study.random[j].row.symbol;
            out << "<tr>" << text_cell(symbol) << figure_cell(shown->form.x[j], "%.6g", at + "/design_point/" + symbol)
                << figure_cell(shown->form.alpha[j], "%.3f", at + "/alpha/" + symbol)
                << figure_cell(shown->form.alpha[j] * shown->form.alpha[j], "%.3f", at + "/importance/" + symbol)
                << figure_cell(shown->partial_factors[j], "%.3f", at + "/partial_factors/" + symbol) << "</tr>\n";
        }
        out << "</table>\n";
        // SORM is shown just where it ran and applies; times where it does not apply are counted
        // in html_warnings instead.
        if (shown->has_sorm && sorm_applies(shown->sorm))
            out << "<p>SORM: β = " << printed("%.4f", shown->sorm.beta_breitung) << " (Breitung), "
                << printed("%.4f", shown->sorm.beta_hohenbichler) << " (Hohenbichler-Rackwitz), "
                << printed("%.4f", shown->sorm.beta_tvedt) << " (Tvedt).</p>\n";
        if (shown->has_importance)
            out << "<p>Importance sampling around the design point: P<sub>f</sub> = "
                << printed("%.4g", shown->importance.pf) << ", β = " << printed("%.4f", shown->importance.beta)
                << ", coefficient of variation " << printed("%.3f", shown->importance.cov) << " from "
                << shown->importance.calls << " calls.</p>\n";
    }

    void html_warnings(const StudyReport& r, std::vector<std::string>& warnings) const override
    {
        if (const std::size_t unconverged = unconverged_times(r); unconverged > 0)
            warnings.push_back("FORM did not converge at " + std::to_string(unconverged) + " of " +
                               std::to_string(r.reliability.size()) + " times; no FORM result is given there.");
        if (const std::size_t outside = sorm_outside_domain(r); outside > 0)
            warnings.push_back("SORM does not apply at " + std::to_string(outside) + " of " +
                               std::to_string(r.reliability.size()) +
                               " times (FORM's β is not above 0 there, where its formulas hold); no SORM result "
                               "is given there.");
    }

    void sheets(const StudyReport& r, const WorkbookPen& pen) const override
    {
        form_sheet(r, pen);
        // The check comes before the sheet is made, so a method that ran at no time leaves no
        // sheet holding just a header. method.ran is a plain function pointer and serves directly
        // as the predicate.
        for (const ReliabilityMethod& method : reliability_methods())
            if (std::any_of(r.reliability.begin(), r.reliability.end(), method.ran))
                method_sheet(r, pen, method);
    }
};

const Reliability reliability{};

}  // namespace

extern const ReportSection& reliability_section;
const ReportSection& reliability_section = reliability;

}  // namespace dur::host
