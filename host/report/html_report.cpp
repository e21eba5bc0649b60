/*
 * Builds report.html as one string in memory and hands it over to be written in a single call.
 * Report::html runs the section methods in page order, and they append to one shared stream, so
 * the order of the calls is the order on the page. The analyses join in through report_sections():
 * a section that is present for the study can add its own HTML, columns beside the sampled answer,
 * details and warnings. The plots are read back from the report's directory as SVG text, so they
 * have to be drawn before the page is built.
 */
#include "report/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "analysis/design_method.h"
#include "platform/atomic_file.h"
#include "platform/number_text.h"
#include "platform/utf8_text.h"
#include "report/html_text.h"
#include "report/html_cells.h"
#include "report/report_section.h"
#include "report/study_plots.h"
#include "platform/joined_names.h"

namespace dur::host {

// Print on A4; no figure or table row split across pages.
const char* const report_style = R"(
:root { --ink: #1b1b1b; --rule: #c8c8c8; --accent: #1f3b73; --warn: #8a1c1c; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; color: var(--ink);
       max-width: 60rem; margin: 2rem auto; padding: 0 1.5rem; line-height: 1.45; font-size: 0.95rem; }
h1 { font-size: 1.6rem; margin-bottom: 0.2rem; color: var(--accent); }
h2 { font-size: 1.2rem; border-bottom: 2px solid var(--accent); padding-bottom: 0.2rem; margin-top: 2rem; }
h3 { font-size: 1.05rem; margin-bottom: 0.4rem; }
.subtitle { color: #555; margin-top: 0; }
table { border-collapse: collapse; width: 100%; margin: 0.6rem 0 1rem; font-size: 0.88rem; }
th, td { border-bottom: 1px solid var(--rule); padding: 0.25rem 0.5rem; text-align: left; vertical-align: top; }
th { background: #eef1f6; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.answer { border: 2px solid var(--accent); border-radius: 6px; padding: 0.6rem 1rem; background: #f6f8fb; }
.answer p.key { font-size: 1.15rem; margin: 0.3rem 0; }
.hash { font-family: "DejaVu Sans Mono", monospace; font-size: 0.78rem; word-break: break-all; }
figure { margin: 1rem 0 1.5rem; break-inside: avoid; page-break-inside: avoid; }
figure svg { width: 100%; height: auto; display: block; }
figcaption { font-size: 0.85rem; color: #444; margin-top: 0.3rem; }
.warnings li { color: var(--warn); }
.none { color: #555; font-style: italic; }
@page { size: A4; margin: 16mm 14mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9.5pt; }
  h2 { break-after: avoid; page-break-after: avoid; }
  tr, .answer { break-inside: avoid; page-break-inside: avoid; }
  figure svg { max-height: 105mm; }
}
)";


// gnuplot's SVG, made fit to stand inline beside others: its prolog
// dropped, its ids prefixed with the plot's name.
std::string inline_svg(const std::filesystem::path& file, const std::string& name, const std::string& title)
{
    // A file that cannot be opened reads as an empty string, finds no "<svg" below and gives back
    // "", so a missing plot leaves its figure with the caption alone instead of stopping the
    // report.
    std::ifstream in(file, std::ios::binary);
    std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto start = svg.find("<svg");
    if (start == std::string::npos)
        return "";
    // An XML declaration and a doctype may stand only at the head of a document, not within the
    // body of an HTML page.
    svg.erase(0, start);
    // The search goes on behind the inserted text, because a replacement here can contain what it
    // replaces: "url(#" becomes "url(#NAME-", and searching again from the same place would find
    // it for ever.
    auto replace_all = [&svg](const std::string& from, const std::string& to) {
        for (std::size_t at = svg.find(from); at != std::string::npos; at = svg.find(from, at + to.size()))
            svg.replace(at, from.size(), to);
    };
    // Ids are shared by the whole HTML page, so two plots defining the same id would have their
    // references resolve to the first one. Definitions and references must take the same prefix:
    // for a plot named pf, id="a" becomes id="pf-a" and href="#a" becomes href="#pf-a". Both kinds
    // of quote are handled, since XML allows either.
    for (const char* quote : {"\"", "'"}) {
        replace_all(std::string("id=") + quote, std::string("id=") + quote + name + "-");
        replace_all(std::string("href=") + quote + "#", std::string("href=") + quote + "#" + name + "-");
    }
    // Clip paths, fills and the like refer to an id as url(#a) with no quote before the #, which
    // the loop above does not catch; left alone, they would point at ids that no longer exist.
    replace_all("url(#", "url(#" + name + "-");
    replace_all("<title>Gnuplot</title>", "<title>" + html_text(title) + "</title>");
    return svg;
}

namespace {

std::string escaped(const std::string& text) { return html_text(text); }


// The milestone rows of the curve: the grid's multiples of ten years and
// the target crossing; a short grid whole.
std::vector<std::size_t> milestones(const StudyReport& r)
{
    // Holds indexes into r.curve, not times, so that a caller can reach the same point in the
    // curve, in the JSON pointers and in the analyses' columns.
    std::vector<std::size_t> rows;
    const std::size_t n = r.curve.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double t = r.curve[k].t;
        // The comparison is exact: t = 0 and t = 30 count, t = 25 leaves 5 and does not.
        const bool decade = std::fmod(t, 10.0) == 0.0;
        // Also an exact comparison, so first_below_target has to be one of the grid's own times; a
        // time between two grid points would match no row.
        const bool crossing = r.first_below_target && t == *r.first_below_target;
        // A yearly grid from 0 to 50 has 51 points; with the crossing at 37 it gives the rows 0,
        // 10, 20, 30, 37, 40 and 50. A last time that is neither a multiple of ten nor the
        // crossing gets no row once the grid has more than 12 points.
        if (n <= 12 || decade || crossing)
            rows.push_back(k);
    }
    return rows;
}

// Builds one page from one StudyReport. The section methods share out_ and are not independent of
// each other's order; html() never clears the stream, so a second call on the same object would
// append a second page to the first. Use a new object for each page.
class Report {
public:
    // r.study is dereferenced here, so it must be set before a Report is made.
    explicit Report(const StudyReport& r, const std::filesystem::path& dir) : r_(r), study_(*r.study), dir_(dir) {}

    std::string html()
    {
        // The title and heading show the file name without its directories; the path as recorded
        // stands in the table of what was run.
        const std::string name = std::filesystem::path(study_.file).filename().string();
        out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             << "<title>" << escaped((r_.design ? "Design: " : "Study: ") + name) << "</title>\n<style>" << report_style
             << "</style>\n</head>\n<body>\n"
             << "<h1>" << escaped((r_.design ? "Design of " : "Durability study ") + name) << "</h1>\n"
             << "<p class=\"subtitle\">" << escaped(study_.export_info->name) << " ("
             << escaped(result_name(study_)) << ")"
             << (r_.identity ? ", " + escaped(r_.identity->date) : std::string()) << "</p>\n";
        if (const Propagation* p = study_.propagation.get())
            out_ << "<p id=\"limit\"><strong>Limit: " << escaped(p->limit->key) << ".</strong> Pf(t) is the probability "
                 << "that " << escaped(p->limit->reached) << " by t: corrosion starts at the initiation time, then "
                 << "penetrates the bar with " << escaped(rate_kind(p->rate).text) << ".</p>\n";
        run_section();
        inputs_section();
        answer_section();
        // The analyses' own sections stand between the answer and the plots, in the order
        // report_sections() gives them. The same presence test guards each other use of a section
        // in this class.
        for (const ReportSection* section : report_sections())
            if (section->present(r_))
                section->html_section(r_, out_);
        plots_section();
        details_section();
        warnings_section();
        out_ << "</body>\n</html>\n";
        return out_.str();
    }

private:
    void run_section()
    {
        out_ << "<section id=\"run\">\n<h2>What was run</h2>\n<table>\n";
        // Both texts are escaped here, so callers pass plain text; css is a class name written as
        // it is, and null leaves the attribute out.
        auto row = [&](const std::string& what, const std::string& value, const char* css = nullptr) {
            out_ << "<tr><th>" << escaped(what) << "</th><td" << (css ? std::string(" class=\"") + css + "\"" : "")
                 << ">" << escaped(value) << "</td></tr>\n";
        };
        if (r_.identity) {
            row("study file", r_.identity->study.path);
            row("its SHA-256", r_.identity->study.sha256.empty() ? "not taken" : r_.identity->study.sha256, "hash");
            row("plug-in file", r_.identity->plugin.path);
            row("its SHA-256", r_.identity->plugin.sha256.empty() ? "not taken" : r_.identity->plugin.sha256, "hash");
            row("durhost", "version " + r_.identity->version);
            row("date (UTC)", r_.identity->date);
        }
        row("export", study_.export_info->name);
        row("method", std::string(study_.method->name) + (r_.sampled ? "" : " (no sampling)"));
        // A sampled study shows the number of samples it really used, which can differ from the
        // number asked for; without sampling, the study's own setting is shown.
        row("samples", std::to_string(r_.sampled ? r_.used_samples : study_.samples));
        row("seed", std::to_string(study_.seed));
        row("threads", std::to_string(r_.threads));
        row("analyses", analysis_titles(study_.analyses));
        out_ << "</table>\n</section>\n";
    }

    void inputs_section()
    {
        const ExportInfo& info = *study_.export_info;
        out_ << "<section id=\"inputs\">\n<h2>Inputs</h2>\n<table>\n<tr><th>symbol</th><th>what it is</th>"
             << "<th>unit</th><th>value or distribution</th><th>sampled mean</th><th>sampled sd</th></tr>\n";
        for (std::size_t p = 0; p < info.layout.size(); ++p) {
            const InputRow& row = info.layout[p];
            // In a study of kind depth the row at time_position gets no line in the table. p is
            // therefore the place in the layout, not the number of the table row.
            if (info.kind == ResultKind::depth && row.position == info.time_position)
                continue;
            out_ << "<tr>" << text_cell(row.symbol) << text_cell(row.message) << text_cell(row.unit);
            // Null means that the input is fixed. Two indexes are in play: random_at takes the
            // row's position, while study_.fixed is read by p, the place in the layout; swapping
            // them would show another input's value wherever the two differ.
            const RandomInput* random = study_.random_at(row.position);
            if (random == nullptr) {
                out_ << figure_cell(study_.fixed[p], "%.6g", "/study/inputs/" + std::string(row.symbol))
                     << "<td></td><td></td></tr>\n";
                continue;
            }
            JoinedNames parameters;
            for (const auto& [name, value] : random->distribution.quoted_parameters())
                parameters.add(name + " " + printed("%.6g", value));
            out_ << "<td>" << escaped(random->distribution.kind() + " (" + parameters.text() + ")") << "</td>";
            // The place of this input among the random ones, which is also its place in the
            // sampled means and standard deviations; those vectors must keep the same order.
            const auto j = study_.index_of(*random);
            const std::string pointer = "/sampled_inputs/" + std::string(row.symbol);
            // Without sampled values two empty cells are written, so that the row still has the
            // six columns of the header.
            if (r_.sampled_inputs)
                out_ << figure_cell(r_.sampled_inputs->mean[j], "%.6g", pointer + "/mean")
                     << figure_cell(r_.sampled_inputs->sd[j], "%.4g", pointer + "/sd");
            else
                out_ << "<td></td><td></td>";
            out_ << "</tr>\n";
        }
        out_ << "</table>\n";
        fitted_inputs();
        if (!study_.correlations.empty()) {
            out_ << "<p>Correlations: ";
            for (std::size_t k = 0; k < study_.correlations.size(); ++k) {
                // first and second are indexes into study_.random, not positions in the layout.
                const Correlation& c = study_.correlations[k];
                out_ << (k ? "; " : "") << escaped(study_.random[c.first].row.symbol) << " and "
                     << escaped(study_.random[c.second].row.symbol) << ", " << (c.pearson ? "linear " : "rank ")
                     << printed("%.3g", c.value);
            }
            out_ << ".</p>\n";
        }
        out_ << "</section>\n";
    }

    // The inputs fitted to data: where from, how many values, how well.
    void fitted_inputs()
    {
        // The heading and the table are opened at the first fitted input and closed below under
        // the same flag, so a study with no fitted input gets neither.
        bool any = false;
        for (const RandomInput& ri : study_.random) {
            if (ri.fit == nullptr)
                continue;
            if (!any)
                out_ << "<h3>Fitted to data</h3>\n<table>\n<tr><th>input</th><th>data</th><th>values</th>"
                     << "<th>distribution</th><th>AIC</th><th>Kolmogorov-Smirnov D</th><th>p-value</th></tr>\n";
            any = true;
            const InputFit& f = *ri.fit;
            const std::string pointer = "/study/inputs/" + std::string(ri.row.symbol) + "/fitted";
            std::string chosen = f.fit.kind;
            // The note appears only where the kind was picked among candidates: with four of them
            // it reads "(lowest AIC of 4)". Otherwise the kind stands alone.
            if (f.best)
                chosen += " (lowest AIC of " + std::to_string(f.candidates.size()) + ")";
            out_ << "<tr>" << text_cell(ri.row.symbol) << text_cell(f.file + ", column " + f.column)
                 << "<td class=\"n\">" << f.fit.count << "</td>" << text_cell(chosen)
                 << figure_cell(f.fit.aic, "%.2f", pointer + "/aic")
                 << figure_cell(f.fit.ks_statistic, "%.4f", pointer + "/ks_statistic")
                 << figure_cell(f.fit.ks_p_value, "%.3f", pointer + "/ks_p_value") << "</tr>\n";
        }
        if (any)
            out_ << "</table>\n<p>Parameters by maximum likelihood. The p-value is Kolmogorov's for a distribution "
                    "given in advance; with parameters taken from the same data it is too large (Lilliefors), so "
                    "only a small one says much: that the data do not follow the fitted kind.</p>\n";
    }

    // Opens the answer box and the section; every way out of this method must close both. The
    // design, if there is one, comes first. A limit state then has a single probability and
    // returns early, while the other kinds have a table over time.
    void answer_section()
    {
        out_ << "<section id=\"answer\">\n<h2>The answer</h2>\n<div class=\"answer\">\n";
        if (r_.design) {
            const DesignSummary& d = *r_.design;
            // Seventeen significant digits are enough to read back the same double, so data-value
            // keeps the full figure while the reader sees six digits.
            out_ << "<p class=\"key\">" << escaped(d.solve) << " = <strong data-json=\"design.json/value\" data-value=\""
                 << printed("%.17g", d.value) << "\">" << printed("%.6g", d.value) << "</strong> meets the target β "
                 << printed("%.4g", d.target_beta)
                 << (d.at_years ? " at " + printed("%g", *d.at_years) + " years" : std::string()) << " ("
                 << escaped(d.method) << "; β there " << printed("%.3f", d.beta) << ").</p>\n";
            if (d.interval)
                out_ << "<p>Within the 95 % band of P<sub>f</sub>, the value lies between " << printed("%.6g", d.interval->first)
                     << " and " << printed("%.6g", d.interval->second) << ".</p>\n";
        }
        const ExportInfo& info = *study_.export_info;
        if (info.kind == ResultKind::limit_state) {
            if (r_.probability) {
                const ProbabilityEstimate& p = *r_.probability;
                out_ << "<table><tr><th>P<sub>f</sub></th><th>β</th><th>95 % band of P<sub>f</sub></th></tr><tr>"
                     << figure_cell(p.pf, "%.4g", "/probability/Pf") << figure_cell(p.beta, "%.3f", "/probability/beta")
                     << "<td class=\"n\">" << printed("%.4g", p.pf_low) << " to " << printed("%.4g", p.pf_high)
                     << "</td></tr></table>\n";
            }
            // FORM's β is shown only if the iteration converged. front() needs at least one entry
            // in reliability, and has_form is the only test made before it.
            if (has_form(r_) && r_.reliability.front().form.converged)
                out_ << "<p>FORM: β = " << printed("%.4f", r_.reliability.front().form.beta) << ".</p>\n";
            // This path closes the box and the section itself, because it skips the closing tags
            // at the end of the method.
            out_ << "</div>\n</section>\n";
            return;
        }
        if (r_.sampled) {
            // Without a crossing the sentence names the last time of the curve, so a sampled study
            // must come with at least one curve point.
            out_ << "<p class=\"key\">"
                 << (r_.first_below_target
                         ? "β falls below the target " + printed("%.4g", study_.target_beta) + " at <strong data-json=\"/first_time_below_target\" data-value=\"" +
                               printed("%.17g", *r_.first_below_target) + "\">" + printed("%g", *r_.first_below_target) +
                               " years</strong>."
                         : "β stays above the target " + printed("%.4g", study_.target_beta) + " up to " +
                               printed("%g", r_.curve.back().t) + " years.")
                 << "</p>\n";
            // A collapsed update is treated as none here: its residual service life is not quoted
            // as an answer.
            const bool updated = r_.updated && !r_.updated->collapsed;
            if (updated && r_.updated->residual_service_life())
                out_ << "<p class=\"key\">Updated by the inspections: residual service life <strong>"
                     << printed("%g", *r_.updated->residual_service_life())
                     << " years</strong> after the last inspection at " << printed("%g", r_.updated->last_inspection)
                     << " years.</p>\n";
            // The sampled answer, then each analysis's columns beside it.
            std::vector<HtmlColumn> columns;
            // The columns are collected once, before the header is written. Header and rows then
            // run over the same list, which keeps each cell under its own heading.
            for (const ReportSection* section : report_sections())
                if (section->present(r_))
                    section->html_columns(r_, columns);
            out_ << "<table>\n<tr><th>t (years)</th><th>P<sub>f</sub></th><th>β</th><th>95 % band of P<sub>f</sub></th>";
            for (const HtmlColumn& column : columns)
                out_ << column.header;
            out_ << "</tr>\n";
            for (std::size_t k : milestones(r_)) {
                const CurvePoint& c = r_.curve[k];
                // k is the index in the full curve, not the number of the row shown. On a yearly
                // grid from 0, the second milestone is t = 10 with k = 10, and its pointer is
                // /curve/10 rather than /curve/1.
                const std::string at = "/curve/" + std::to_string(k);
                out_ << "<tr>" << figure_cell(c.t, "%g", at + "/t_years") << figure_cell(c.pf, "%.4g", at + "/Pf")
                     << figure_cell(c.beta, "%.3f", at + "/beta") << "<td class=\"n\">" << printed("%.4g", c.pf_low)
                     << " to " << printed("%.4g", c.pf_high) << "</td>";
                for (const HtmlColumn& column : columns)
                    out_ << column.cell(r_, k);
                out_ << "</tr>\n";
            }
            out_ << "</table>\n";
        } else if (has_form(r_)) {
            out_ << "<table>\n<tr><th>t (years)</th><th>β FORM</th></tr>\n";
            // Every FORM time is listed here; the choice of milestones applies to the sampled
            // curve only.
            for (std::size_t k = 0; k < r_.reliability.size(); ++k) {
                const FormResult& f = r_.reliability[k].form;
                // NaN makes the cell a dash with data-value "null", so the β of an iteration that
                // did not converge is never shown as a result.
                out_ << "<tr>" << figure_cell(r_.reliability[k].t, "%g", "/form/" + std::to_string(k) + "/t_years")
                     << figure_cell(f.converged ? f.beta : NAN, "%.3f", "/form/" + std::to_string(k) + "/beta")
                     << "</tr>\n";
            }
            out_ << "</table>\n";
        }
        out_ << "</div>\n";
        if (r_.sampled) {
            // The test looks at the first character, so unit must point to a string, though it may
            // be an empty one. "mm" becomes " mm"; an empty unit adds no stray space before the
            // punctuation.
            const std::string unit = *info.unit ? std::string(" ") + info.unit : "";
            out_ << "<p>The " << escaped(info.kind == ResultKind::depth ? "depth at the last time" : result_name(study_))
                 << ": mean " << printed("%.4g", r_.result.mean) << escaped(unit) << ", sd "
                 << printed("%.4g", r_.result.sd) << escaped(unit) << "; 5, 50 and 95 % quantiles "
                 << printed("%.4g", r_.result.q05) << ", " << printed("%.4g", r_.result.q50) << ", "
                 << printed("%.4g", r_.result.q95) << escaped(unit) << ".</p>\n";
        }
        out_ << "</section>\n";
    }

    void plots_section()
    {
        out_ << "<section id=\"plots\">\n<h2>Plots</h2>\n";
        if (r_.plots.empty())
            out_ << "<p class=\"none\">No plots were drawn (gnuplot was not found, or the study has none).</p>\n";
        // A plot's name serves four times: as the figure's id, as the SVG's file name, as the
        // prefix of the ids inside it and as its title. Names must therefore differ within a
        // report.
        for (const std::string& name : r_.plots)
            out_ << "<figure id=\"plot-" << name << "\">\n" << inline_svg(dir_ / (name + ".svg"), name, name)
                 << "\n<figcaption>" << plot_caption(name, r_) << "</figcaption>\n</figure>\n";
        out_ << "</section>\n";
    }

    // What each analysis adds to the details, in the sections' order.
    void details_section()
    {
        // Collected in a stream of its own, so that the heading is written only if some section
        // had something to say; being present does not oblige a section to write details.
        std::ostringstream details;
        for (const ReportSection* section : report_sections())
            if (section->present(r_))
                section->html_details(r_, details);
        // tellp() is the number of characters written so far, 0 for an untouched stream.
        if (details.tellp() == 0)
            return;
        out_ << "<section id=\"details\">\n<h2>Details</h2>\n" << details.str() << "</section>\n";
    }

    void warnings_section()
    {
        // All warnings are gathered before any is written, since the choice between "None." and a
        // list depends on whether there is at least one.
        std::vector<std::string> warnings;
        if (r_.reporting_calls > 0)
            warnings.push_back(std::to_string(r_.reporting_calls) + " calls reported inadmissible inputs (see " +
                               (r_.logs.empty() ? std::string("the plug-in's log") : r_.logs.front()) + ").");
        if (r_.nan_results > 0)
            warnings.push_back(std::to_string(r_.nan_results) + " samples gave NaN results; they are left out of Pf.");
        warnings.insert(warnings.end(), r_.study->warnings.begin(), r_.study->warnings.end());
        if (r_.sampled && r_.histogram.centres.empty())
            warnings.push_back("No result is finite (the agent never reaches the steel in any sample): Pf "
                               "is 0 throughout and there is no histogram.");
        for (const ReportSection* section : report_sections())
            if (section->present(r_))
                section->html_warnings(r_, warnings);
        if (r_.precision && !r_.precision->reached)
            warnings.push_back("The target coefficient of variation was not reached with the samples given.");
        // Only for a probability found without the sampled run, and only if a target was set: a
        // target_cov of 0 means there was none to miss. The sampled run's own check is the one on
        // precision above.
        if (r_.probability && study_.target_cov > 0.0 && !r_.sampled && !r_.probability->target_reached)
            warnings.push_back("Monte Carlo did not reach the target coefficient of variation.");
        // The method is compared by its printed name, so both sides must come from
        // design_method_name. A design found by another method may lack an interval without a
        // warning.
        if (r_.design && !r_.design->interval && r_.design->method == design_method_name(DesignMethod::sampling))
            warnings.push_back("An end of Pf's 95 % band does not meet the target within reach: the design has no "
                               "interval.");
        out_ << "<section id=\"warnings\">\n<h2>Warnings</h2>\n";
        if (warnings.empty())
            out_ << "<p class=\"none\">None.</p>\n";
        else {
            out_ << "<ul class=\"warnings\">\n";
            // Escaped once, here: sections must add their warnings as plain text, as markup or
            // entities in them would show literally on the page.
            for (const std::string& w : warnings)
                out_ << "<li>" << escaped(w) << "</li>\n";
            out_ << "</ul>\n";
        }
        out_ << "</section>\n";
    }

    // Held by reference, as is the study, so the StudyReport and its study must outlive this
    // object; the directory is copied.
    const StudyReport& r_;
    const Study& study_;
    std::filesystem::path dir_;
    std::ostringstream out_;
};

}  // namespace

// The plots must already lie in dir as NAME.svg, since they are read while the page is built. The
// page is complete before the write begins, so an exception thrown while building it leaves any
// earlier report.html as it was.
void write_html_report(const std::filesystem::path& dir, const StudyReport& report)
{
    // The page declares UTF-8; a path in another encoding is shown with
    // replacement characters rather than making the page invalid.
    write_file_atomically(dir / "report.html", valid_utf8(Report(report, dir).html()));
}

}  // namespace dur::host
