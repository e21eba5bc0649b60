// Sobol indices, first order and total with their bootstrap intervals, of
// the result and of the failure indicator at one time.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/html_cells.h"
#include "report/html_text.h"
#include "report/report_section.h"
#include "report/sobol_plot.h"

namespace dur::host {
namespace {

// Indices that no share of the variance explains: said wherever the
// indices are shown.
std::string outside_unit_text(const SobolOutput& o)
{
    // The sentence has no full stop, since the console and the JSON use it bare; html_warnings
    // adds one.
    return std::to_string(o.outside_unit) + " indices of " + o.of +
           " lie outside [0, 1] with their whole 95 % interval: the design is too small for this output; raise "
           "sobol_samples";
}

// One output's part of the summary. The indices keep the order of o.indices, which html_details
// relies on when it refers to them by position. A group's inputs are listed as separate symbols
// here, not joined by "+", and the warning key is there only when some index lies outside.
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
    Json j = {{"of", o.of},
              {"mean", json_number(o.mean)},
              {"variance", json_number(o.variance)},
              {"rows", o.rows},
              {"indices", indices}};
    if (o.outside_unit > 0)
        j["warning"] = outside_unit_text(o);
    return j;
}

// Written as a negation so that a NaN variance counts as not varying, as zero does.
bool failure_does_not_vary(const SobolResult& s) { return !(s.failure.variance > 0.0); }

// The chart's entry in the list of plots. The writer reads r.sobol unchecked, so it may run only
// where has_sobol holds.
const PlotKind sobol_plots[] = {
    {"sobol", has_sobol, write_sobol_plot,
     [](const StudyReport&) {
         return std::string("Sobol indices, first order and total, with their bootstrap 95 % intervals: of the "
                            "result, and of whether failure had occurred.");
     }},
};

// Shows the Sobol result in each form the report takes: JSON, console, HTML, workbook and plot.
// Each method but present and plots reads r.sobol without a check, so callers must ask present
// first. The class holds no state: what it shows comes from the report passed in.
class Sobol final : public ReportSection {
public:
    bool present(const StudyReport& r) const override { return r.sobol.has_value(); }

    void summary(const StudyReport& r, Json& summary) const override
    {
        const Study& study = *r.study;
        const SobolResult& s = *r.sobol;
        // The settings come from the study, the figures from the result. at_years is null when the
        // result has no time.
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
        if (failure_does_not_vary(s))
            j["warning"] = "the failure indicator does not vary over the design (no sample failed, or every one): "
                           "its indices are undefined";
        // The key and the names below it are also the paths that html_details gives its figures,
        // so a change here must be made there too.
        summary["sobol"] = j;
    }

    // The result's indices, largest total first.
    void console(const StudyReport& r) const override
    {
        // Only the result gets a table, but the warnings at the end cover the failure indicator as
        // well.
        const Study& study = *r.study;
        const SobolOutput& o = r.sobol->result;
        // Pointers are sorted so that the report keeps its own order, which the JSON and the HTML
        // follow.
        std::vector<const SobolIndex*> order;
        for (const SobolIndex& index : o.indices)
            order.push_back(&index);
        // NaN compares false with everything, which would break the order a sort needs, so it
        // counts as -1: totals of 0.2, NaN and 0.7 print as 0.7, 0.2, NaN. Equal totals keep the
        // report's order.
        std::stable_sort(order.begin(), order.end(), [](const SobolIndex* a, const SobolIndex* b) {
            return (std::isnan(a->total) ? -1.0 : a->total) > (std::isnan(b->total) ? -1.0 : b->total);
        });
        std::printf("Sobol indices of %s (%s, %zu samples), first order / total:\n", o.of.c_str(),
                    sobol_estimator_name(study.sobol.estimator), study.sobol.samples);
        for (const SobolIndex* index : order)
            std::printf("  %-16s %7.3f  %7.3f\n", sobol_group_name(study, *index).c_str(), index->first,
                        index->total);
        if (r.sobol->grouped)
            std::printf("  (inputs that the study correlates are indexed as one group)\n");
        for (const SobolOutput* output : {&r.sobol->result, &r.sobol->failure})
            if (output->outside_unit > 0)
                std::printf("warning: %s\n", outside_unit_text(*output).c_str());
    }

    void html_details(const StudyReport& r, std::ostream& out) const override
    {
        // Writes a paragraph on the design, then one table per output with a row for each group of
        // inputs.
        const Study& study = *r.study;
        const SobolResult& s = *r.sobol;
        out << "<h3>Sobol indices</h3>\n<p>Pick-freeze design of " << study.sobol.samples << " samples (" << s.calls
            << " calls), " << sobol_estimator_name(study.sobol.estimator) << "'s estimator, " << study.sobol.bootstrap
            << " bootstrap resamples for the 95 % intervals"
            << (s.grouped ? "; inputs that the study correlates are indexed as one group (Jacques, Lavergne and "
                            "Devictor 2006)"
                          : "")
            << ".</p>\n";
        // Each output goes with its place in the summary's JSON, under the keys that summary
        // writes.
        const std::pair<const SobolOutput*, const char*> outputs[] = {{&s.result, "/sobol/result"},
                                                                     {&s.failure, "/sobol/failure"}};
        for (const auto& [o, where] : outputs) {
            out << "<table>\n<tr><th>" << html_text("of " + o->of)
                << "</th><th>first order</th><th>95 % interval</th><th>total</th><th>95 % interval</th></tr>\n";
            for (std::size_t g = 0; g < o->indices.size(); ++g) {
                const SobolIndex& index = o->indices[g];
                // The second group of the failure indicator gives "/sobol/failure/indices/1", to
                // which "/first" or "/total" is added. The number is the position in o->indices,
                // so the rows must not be sorted here.
                const std::string at = std::string(where) + "/indices/" + std::to_string(g);
                out << "<tr>" << text_cell(sobol_group_name(study, index))
                    << figure_cell(index.first, "%.3f", at + "/first") << "<td class=\"n\">"
                    << printed("%.3f", index.first_low) << " to " << printed("%.3f", index.first_high) << "</td>"
                    << figure_cell(index.total, "%.3f", at + "/total") << "<td class=\"n\">"
                    << printed("%.3f", index.total_low) << " to " << printed("%.3f", index.total_high)
                    << "</td></tr>\n";
            }
            out << "</table>\n";
        }
    }

    void html_warnings(const StudyReport& r, std::vector<std::string>& warnings) const override
    {
        // The same two conditions as in the JSON summary, worded for the page. A failure indicator
        // that does not vary is told apart from indices that lie outside [0, 1], and both may be
        // reported.
        if (failure_does_not_vary(*r.sobol))
            warnings.push_back("The failure indicator does not vary over the Sobol design: its indices are "
                               "undefined.");
        for (const SobolOutput* output : {&r.sobol->result, &r.sobol->failure})
            if (output->outside_unit > 0)
                warnings.push_back(outside_unit_text(*output) + ".");
    }

    // Each output's indices, a row per group.
    void sheets(const StudyReport& r, const WorkbookPen& pen) const override
    {
        // Both outputs share one sheet, and the "of" column tells their rows apart.
        const SobolResult& sobol = *r.sobol;
        Sheet s(pen, "sobol");
        s.widths(30, 12);
        s.header({"of", "inputs", "first", "first_low", "first_high", "total", "total_low", "total_high"});
        for (const SobolOutput* o : {&sobol.result, &sobol.failure})
            for (const SobolIndex& index : o->indices) {
                // The cell numbers follow the header's order, so a new column must be added in
                // both places.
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

    // The span refers to a static array, so pointers to its entries stay valid after the call;
    // plot_kinds in study_plots.cpp keeps such pointers.
    std::span<const PlotKind> plots() const override { return sobol_plots; }
};

const Sobol sobol{};

}  // namespace

extern const ReportSection& sobol_section;
// Gives the section a name outside the unnamed namespace, by its base type only; the class and the
// object stay private to this file.
const ReportSection& sobol_section = sobol;

}  // namespace dur::host
