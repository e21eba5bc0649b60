// What the alternative costs over its life: the present value of each
// stream with its band, the total's quantiles, the repairs to expect, the
// cumulative expected present value over time and the total's
// distribution.
#include <cstdio>

#include "report/cost_files.h"
#include "report/html_text.h"
#include "report/report_section.h"

namespace dur::host {
namespace {

struct Stream {
    // Serves as table label, key in the summary and part of the paths that the page and the
    // workbook give for a figure, so a change here changes all of them.
    const char* name;
    // A pointer to member, so one loop can read the same stream from any report's cost.
    CostEstimate LifeCycleCost::*estimate;
};
// The order here is the order of rows in the page and the workbook. The entry "total" must stay,
// because the summary adds the quantiles to the object made for it.
const Stream streams[] = {
    {"initial", &LifeCycleCost::initial},
    {"protection", &LifeCycleCost::protection},
    {"repair", &LifeCycleCost::repair},
    {"total", &LifeCycleCost::total},
};

// Each name is also the stem of the files its writer produces, as cost is for cost.dat and
// cost.gp, so the two must change together.
const PlotKind cost_plots[] = {
    {"cost", has_costs, write_cost_plot,
     [](const StudyReport&) {
         return std::string("The expected present value paid up to each year: the first cost, the protection's "
                            "applications and the repairs, stacked, and their total.");
     }},
    {"cost_total", has_costs, write_cost_total_plot,
     [](const StudyReport&) {
         return std::string("The distribution of the total present value over the samples.");
     }},
};

// Presents one cost result in four forms: summary, console, page and workbook. Apart from present
// and plots, the methods dereference the costs of both the report and the study unchecked, so they
// may be called only when present is true and the study carries its cost input.
class CostsSection final : public ReportSection {
public:
    bool present(const StudyReport& r) const override { return r.costs.has_value(); }

    void summary(const StudyReport& r, Json& summary) const override
    {
        const Costs& c = *r.study->costs;
        const LifeCycleCost& l = *r.costs;
        Json j = {{"currency", c.currency},
                  {"unit", c.unit},
                  {"discount_rate", c.discount_rate},
                  {"inflation", c.inflation},
                  {"horizon_years", c.horizon},
                  {"samples", l.samples},
                  {"from", r.study->member ? "realisations of the member" : "samples"}};
        // Gives each stream its own object. This has to come before the quantiles, since the
        // assignment would replace a "total" that already held them.
        for (const Stream& s : streams)
            j[s.name] = cost_estimate_json(l.*s.estimate);
        j["total"]["q05"] = json_number(l.q05);
        j["total"]["q50"] = json_number(l.q50);
        j["total"]["q95"] = json_number(l.q95);
        j["expected_repairs"] = json_number(l.expected_repairs);
        // With evidence given, the study's other results may rest on different weights than the
        // costs do, so the reader is told which samples these are; the console and the page say
        // the same.
        if (!r.study->evidence.empty())
            j["note"] = "the costs are taken over the samples before the evidence";
        summary["costs"] = j;
    }

    void console(const StudyReport& r) const override
    {
        const Costs& c = *r.study->costs;
        const LifeCycleCost& l = *r.costs;
        // The strings behind the c_str() calls are temporaries that live until the whole printf
        // call has finished, so the pointers stay valid while it prints.
        std::printf("life-cycle cost over %g years %s (%s), present value: total %.6g (95 %% band %.6g to "
                    "%.6g), initial %.6g, protection %.6g, repair %.6g; %.3g repairs expected%s\n",
                    c.horizon, discounting_text(c).c_str(), cost_unit_text(c).c_str(), l.total.mean, l.total.low,
                    l.total.high, l.initial.mean, l.protection.mean, l.repair.mean, l.expected_repairs,
                    r.study->evidence.empty() ? "" : " (over the samples before the evidence)");
    }

    void html_section(const StudyReport& r, std::ostream& out) const override
    {
        // The wording follows the study: with a member, each repair covers the cells that have
        // reached the limit and the samples are called realisations; without one, it covers a
        // fixed share of the unit, a share of 0.1 reading as 10 %. Texts built from the study's
        // input pass through html_text, so that a character such as & in a currency cannot break
        // the markup.
        const Costs& c = *r.study->costs;
        const LifeCycleCost& l = *r.costs;
        out << "<h2>Life-cycle cost</h2>\n<p>Present values " << html_text(cost_unit_text(c)) << " over "
            << printed("%g", c.horizon) << " years " << html_text(discounting_text(c)) << ": the first repair when " << html_text(failure_reached(*r.study)) << ", then every "
            << printed("%g", c.repair_interval) << " years, each of "
            << (r.study->member ? std::string("the cells that reached the limit then")
                                : printed("%g", 100.0 * c.repair_share) + " % of the unit")
            << (r.study->protection ? "; the protection delays exposure while it lasts" : "") << ". From "
            << l.samples << (r.study->member ? " realisations of the member" : " samples")
            << (r.study->evidence.empty() ? "" : ", before the evidence") << ".</p>\n"
            << "<table>\n<tr><th>stream</th><th>expected present value</th><th>95 % band</th></tr>\n";
        for (const Stream& s : streams) {
            const CostEstimate& e = l.*s.estimate;
            // The path names where the same mean stands in the summary, for example
            // /costs/repair/mean, so it must match the keys written there.
            out << "<tr>" << text_cell(s.name) << figure_cell(e.mean, "%.6g", std::string("/costs/") + s.name + "/mean")
                << "<td class=\"n\">" << printed("%.6g", e.low) << " to " << printed("%.6g", e.high) << "</td></tr>\n";
        }
        out << "</table>\n<p>The total's 5, 50 and 95 % quantiles: " << printed("%.6g", l.q05) << ", "
            << printed("%.6g", l.q50) << ", " << printed("%.6g", l.q95) << "; repairs expected: "
            << printed("%.3g", l.expected_repairs) << ".</p>\n";
    }

    // Two tables share the sheet: first the single figures, each with its path in the summary,
    // then the yearly amounts. The streams appear here with their standard error, where the page
    // shows the band instead.
    void sheets(const StudyReport& r, const WorkbookPen& pen) const override
    {
        const LifeCycleCost& l = *r.costs;
        Sheet s(pen, "costs");
        s.widths(30, 16);
        s.header({"what", "value", "in summary.json"});
        for (const Stream& stream : streams) {
            const CostEstimate& e = l.*stream.estimate;
            const std::string at = std::string("/costs/") + stream.name;
            s.entry(std::string(stream.name) + " PV mean", e.mean, at + "/mean");
            s.entry(std::string(stream.name) + " PV se", e.se, at + "/se");
        }
        s.entry("total PV 5 %", l.q05, "/costs/total/q05");
        s.entry("total PV 50 %", l.q50, "/costs/total/q50");
        s.entry("total PV 95 %", l.q95, "/costs/total/q95");
        s.entry("expected repairs", l.expected_repairs, "/costs/expected_repairs");
        s.next_row();
        s.header({"year", "initial", "protection", "repair", "total", "cumulative_pv"});
        for (const CostYear& y : l.years) {
            // The values must keep the order of the six titles in the header above, because each
            // is placed by its index alone.
            const double row[] = {y.year, y.initial, y.protection, y.repair, y.total, y.cumulative};
            for (std::size_t k = 0; k < std::size(row); ++k)
                s.number(k, row[k]);
            s.next_row();
        }
    }

    // The span refers to a static array, so it remains valid after the call.
    std::span<const PlotKind> plots() const override { return cost_plots; }
};

// The class has no data members, so this one constant object can serve any number of reports.
const CostsSection costs{};

}  // namespace

// The class and its object are local to this translation unit; this reference has external linkage
// and lets others use the section through its base class.
extern const ReportSection& costs_section;
const ReportSection& costs_section = costs;

}  // namespace dur::host
