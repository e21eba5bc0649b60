// A member's extent of corrosion: how it was divided and drawn, the
// extent's spread over time, when each threshold is exceeded more often
// than the target allows, and one realisation's map on request.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/joined_names.h"
#include "platform/number_text.h"
#include "report/html_cells.h"
#include "report/html_text.h"
#include "report/member_plots.h"
#include "report/report_section.h"

namespace dur::host {
namespace {

// What the member's map holds, by result kind.
const char* map_value_name(ResultKind kind)
{
    // Names the value column of member_map.csv and the map's "value" in summary.json, so the two
    // agree. The limit state falls out of the switch to the last return.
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

// Gives the "member" object of summary.json. The HTML cells and the workbook rows point into it by
// path, such as /member/extent/3/mean, so a key renamed here must be renamed in html_section and
// sheets as well.
Json member_json(const StudyReport& r)
{
    const Study& study = *r.study;
    const Member& member = *study.member;
    const MemberResults& m = *r.member;
    const FieldGrid& grid = member.covariance.grid;
    const bool timed = on_time_grid(r);
    Json fields = Json::array();
    // The member keeps its fields as indices into the study's random variables; the symbols are
    // what a reader knows them by.
    for (std::size_t i : member.fields)
        fields.push_back(study.random[i].row.symbol);
    Json method = {{"name", field_method_name(m.plan.method)}};
    // Only the parameters of the method in use are written, so a reader of the JSON must expect
    // the others to be absent. Cholesky has none beyond its name.
    switch (m.plan.method) {
    case FieldMethod::cholesky:
        break;
    case FieldMethod::circulant:
        method["embedding"] = {m.plan.embedding_columns, m.plan.embedding_rows};
        break;
    case FieldMethod::karhunen_loeve:
        method["terms"] = m.plan.terms;
        // The share of the variance that the terms really keep stands beside the share the study
        // asked for, so the two can be compared.
        method["kept_variance"] = json_number(m.plan.kept_share);
        method["asked_variance"] = member.covariance.kl_share;
        break;
    }
    Json extent = Json::array();
    // Entries keep the order of the curve with none left out, so entry k is curve[k]. The paths in
    // the HTML table count on this. Without a time grid an entry has no t_years.
    for (const ExtentPoint& p : m.curve) {
        Json entry = timed ? Json{{"t_years", p.t}} : Json::object();
        entry.update({{"mean", json_number(p.extent.mean)},
                      {"sd", json_number(p.extent.sd)},
                      {"q05", json_number(p.extent.q05)},
                      {"q50", json_number(p.extent.q50)},
                      {"q95", json_number(p.extent.q95)},
                      {"realisations", p.extent.count}});
        Json exceed = Json::object();
        // The probabilities in p.exceed run parallel to the thresholds, so index j means the same
        // threshold in both. The key is the threshold as quoted_number prints it, and the HTML
        // paths must use the same text.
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
    // A threshold whose exceedance does not pass the target on the grid gets null rather than
    // being left out, so the keys are the same whatever the outcome. Without a time grid the whole
    // object is absent.
    if (timed) {
        Json first = Json::object();
        for (std::size_t t = 0; t < member.extent_thresholds.size(); ++t)
            first[quoted_number(member.extent_thresholds[t])] =
                m.first_exceeding[t] ? Json(*m.first_exceeding[t]) : Json(nullptr);
        j["first_exceeding_target_years"] = first;
    }
    j["calls"] = m.calls;
    j["nan_cells"] = m.nan_cells;
    // The entry appears only when a realisation's map was kept. The file name is the one
    // write_member_map_csv uses.
    if (!m.map.empty())
        j["map"] = {{"file", "member_map.csv"}, {"value", map_value_name(study.export_info->kind)}};
    return j;
}

// How the fields were drawn, in words.
std::string drawn_by(const FieldPlan& plan)
{
    // Starts from the method's plain name and adds its parameters where it has some. The kept
    // share is a fraction turned into percent: 0.987654 is printed as 98.77 %.
    std::string method = field_method_name(plan.method);
    if (plan.method == FieldMethod::circulant)
        method += " embedding on a periodic grid of " + std::to_string(plan.embedding_columns) + " x " +
                  std::to_string(plan.embedding_rows) + " points";
    if (plan.method == FieldMethod::karhunen_loeve)
        method += " expansion, " + std::to_string(plan.terms) + " terms keeping " +
                  printed("%.4g", 100.0 * plan.kept_share) + " % of the variance";
    return method;
}

// Each row ties a plot's base name to the test for whether it applies, its writer and its caption.
// The name is also the stem of the files the writer names, such as extent.gp, so they change
// together. Captions are HTML and may hold markup, as P<sub>f</sub> does.
const PlotKind member_plot_kinds[] = {
    {"extent", has_member_curve, write_extent_plot,
     [](const StudyReport& r) {
         // The share is defined with the same words from failure_reached as in the section's
         // opening paragraph, so caption and text agree on what counts as corroded.
         return std::string("Extent of corrosion over the member, the share of its cells where ") +
                failure_reached(*r.study) +
                ": the mean, the median and the band of 90 % of the realisations.";
     }},
    {"exceedance", has_member_curve, write_exceedance_plot,
     [](const StudyReport&) {
         return std::string("Probability that the extent exceeds each threshold, against the target "
                            "P<sub>f</sub>.");
     }},
    {"member_map", has_member_map, write_member_map_plot, member_map_caption},
};

// Puts a member's results into the summary, curve.csv, the console, the HTML page and the
// workbook. It has no state of its own: each method works from the report it is given. Apart from
// present() and plots(), the methods read r.member or the study's member without a check, so
// present() must have returned true before they are called.
class MemberSection final : public ReportSection {
public:
    bool present(const StudyReport& r) const override { return r.member.has_value(); }

    void summary(const StudyReport& r, Json& summary) const override { summary["member"] = member_json(r); }

    void columns(const StudyReport& r, std::vector<ResultColumn>& columns) const override
    {
        // The function is kept and called later with a report and a row index k, which picks the
        // point of the curve; k must be below the curve's size.
        columns.push_back({"extent_mean", [](const StudyReport& report, std::size_t k) {
                               return column_value(true, report.member->curve[k].extent.mean);
                           }});
        columns.push_back({"extent_q95", [](const StudyReport& report, std::size_t k) {
                               return column_value(true, report.member->curve[k].extent.q95);
                           }});
        const std::vector<double>& thresholds = r.study->member->extent_thresholds;
        // The lambda captures j by value because it runs after this loop has ended, when a
        // reference to j would dangle. The column's name is also what the exceedance plot searches
        // for.
        for (std::size_t j = 0; j < thresholds.size(); ++j)
            columns.push_back({extent_exceedance_name(thresholds[j]), [j](const StudyReport& report, std::size_t k) {
                                   return column_value(true, report.member->curve[k].exceed[j]);
                               }});
    }

    // The extent at the last time, and when each threshold's exceedance
    // passes the target Pf.
    void console(const StudyReport& r) const override
    {
        const Study& study = *r.study;
        const MemberResults& m = *r.member;
        const FieldGrid& grid = study.member->covariance.grid;
        // The curve must hold at least one point, since back() on an empty vector is undefined. On
        // a time grid this is the last time; otherwise the line is printed without a time.
        const ExtentPoint& last = m.curve.back();
        const bool timed = on_time_grid(r);
        std::printf("member: %zu x %zu cells, %zu realisations (%s)\n", grid.columns, grid.rows, m.realisations,
                    field_method_name(m.plan.method));
        // The text made by the inner expression is a temporary that lives until the whole printf
        // call is done, so its c_str() stays valid while it is printed.
        std::printf("extent%s: mean %.4g, sd %.4g, 95 %% of realisations at most %.4g\n",
                    timed ? (" at " + format_number(last.t) + " years").c_str() : "", last.extent.mean,
                    last.extent.sd, last.extent.q95);
        const std::vector<double>& thresholds = study.member->extent_thresholds;
        for (std::size_t j = 0; j < thresholds.size(); ++j) {
            // The missing time grid is tested first, so first_exceeding is read only where it has
            // a meaning. An empty entry there means that no time on the grid passed the target.
            if (!timed)
                std::printf("P(extent > %g) = %.4g\n", thresholds[j], last.exceed[j]);
            else if (m.first_exceeding[j])
                std::printf("P(extent > %g) exceeds the target Pf %.4g at t = %g years\n", thresholds[j],
                            m.target_pf, *m.first_exceeding[j]);
            else
                std::printf("P(extent > %g) stays below the target Pf %.4g up to t = %g years\n", thresholds[j],
                            m.target_pf, last.t);
        }
        if (m.nan_cells > 0)
            std::printf("warning: up to %llu cells of a realisation gave NaN results; the extent is their share of "
                        "the others\n",
                        static_cast<unsigned long long>(m.nan_cells));
    }

    // How the member was divided and drawn, when each extent threshold is
    // exceeded more often than the target allows, and the extent's spread
    // at the milestones.
    void html_section(const StudyReport& r, std::ostream& out) const override
    {
        const Study& study = *r.study;
        const Member& member = *study.member;
        const MemberResults& m = *r.member;
        const FieldGrid& grid = member.covariance.grid;
        const bool timed = on_time_grid(r);
        // Joins the symbols into one phrase for the sentence below, where the text is escaped as a
        // whole.
        JoinedNames field_names;
        for (std::size_t i : member.fields)
            field_names.add(study.random[i].row.symbol);
        // A width of zero means a member without a second dimension, and is described as a line
        // instead of as a length times zero.
        out << "<section id=\"member\">\n<h2>The member</h2>\n<p>" << printed("%g", member.length) << " m"
            << (member.width > 0.0 ? " x " + printed("%g", member.width) + " m" : std::string(" (a line)")) << " in "
            << grid.cells() << " cells of " << printed("%g", grid.spacing) << " m (" << grid.columns << " x "
            << grid.rows << "); " << html_text(field_names.text()) << " vary over it with the "
            << field_correlation_name(member.covariance.kind) << " correlation of length "
            << printed("%g", member.covariance.length) << " m, drawn by " << html_text(drawn_by(m.plan)) << "; "
            << m.realisations << " realisations, " << m.calls << " calls. The extent is the share of the cells "
            << "where " << html_text(failure_reached(study)) << ".</p>\n";
        const std::vector<double>& thresholds = member.extent_thresholds;
        if (timed) {
            out << "<table>\n<tr><th>extent above</th><th>more likely than the target P<sub>f</sub> "
                << printed("%.4g", m.target_pf) << " from (years)</th></tr>\n";
            for (std::size_t j = 0; j < thresholds.size(); ++j) {
                const std::string key = quoted_number(thresholds[j]);
                // A threshold without a first time is passed on as NaN, where summary.json holds
                // null. The path ends in the same key that member_json wrote, so the cell still
                // points at its entry.
                out << "<tr>" << text_cell(key)
                    << figure_cell(m.first_exceeding[j].value_or(NAN), "%g",
                                   "/member/first_exceeding_target_years/" + key)
                    << "</tr>\n";
            }
            out << "</table>\n";
        }
        out << "<table>\n<tr>" << (timed ? "<th>t (years)</th>" : "")
            << "<th>mean extent</th><th>sd</th><th>5 %</th><th>50 %</th><th>95 %</th>";
        for (double x : thresholds)
            out << "<th>P(extent &gt; " << html_text(quoted_number(x)) << ")</th>";
        out << "</tr>\n";
        // Counts over the whole curve, and k goes into the paths, so a row still points at its own
        // entry in summary.json when the rows before it were skipped.
        for (std::size_t k = 0; k < m.curve.size(); ++k) {
            const ExtentPoint& p = m.curve[k];
            // A curve of more than 12 points is thinned to the times that divide by ten: yearly
            // points from 0 to 50 give 51 entries but six rows, 0, 10, 20, 30, 40 and 50. Up to 12
            // points, or without a time grid, the rows are all printed.
            if (timed && m.curve.size() > 12 && std::fmod(p.t, 10.0) != 0.0)
                continue;
            const std::string at = "/member/extent/" + std::to_string(k);
            out << "<tr>" << (timed ? figure_cell(p.t, "%g", at + "/t_years") : std::string())
                << figure_cell(p.extent.mean, "%.4g", at + "/mean") << figure_cell(p.extent.sd, "%.4g", at + "/sd")
                << figure_cell(p.extent.q05, "%.4g", at + "/q05") << figure_cell(p.extent.q50, "%.4g", at + "/q50")
                << figure_cell(p.extent.q95, "%.4g", at + "/q95");
            for (std::size_t j = 0; j < thresholds.size(); ++j)
                out << figure_cell(p.exceed[j], "%.4g", at + "/P_exceed/" + quoted_number(thresholds[j]));
            out << "</tr>\n";
        }
        out << "</table>\n</section>\n";
    }

    void html_warnings(const StudyReport& r, std::vector<std::string>& warnings) const override
    {
        // The condition is the same as for the console's warning, so the page and the console
        // either both carry it or both leave it out.
        if (r.member->nan_cells > 0)
            warnings.push_back("Up to " + std::to_string(r.member->nan_cells) +
                               " cells of a realisation of the member gave NaN results; the extent is their share "
                               "of the others.");
    }

    // The member as summary.json gives it, then the extent at every time.
    void sheets(const StudyReport& r, const WorkbookPen& pen) const override
    {
        const Member& member = *r.study->member;
        const MemberResults& m = *r.member;
        const FieldGrid& grid = member.covariance.grid;
        const bool timed = on_time_grid(r);
        // The first table pairs a quantity with its value and its path in summary.json, so the
        // paths must follow the keys of member_json. Counts are converted to double, which holds
        // whole numbers exactly up to 2^53.
        Sheet s(pen, "member");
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
        // These two rows have a counterpart in summary.json only for this method, so they are left
        // out for the others.
        if (m.plan.method == FieldMethod::karhunen_loeve) {
            s.entry("expansion terms", static_cast<double>(m.plan.terms), "/member/field_method/terms");
            s.entry("variance kept", m.plan.kept_share, "/member/field_method/kept_variance");
        }
        s.entry("target Pf", m.target_pf, "/member/target_Pf");
        if (timed)
            for (std::size_t j = 0; j < member.extent_thresholds.size(); ++j) {
                // The same label and path serve both outcomes; the value is a year, or the words
                // "never on the grid" where summary.json has null.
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
        // The titles set the column order that the numbers below follow by index: 0 to 5 for the
        // time and the extent, then one column per threshold from 6 on. The third threshold, j =
        // 2, lands in column 8.
        std::vector<std::string> titles = {"t_years", "extent_mean", "extent_sd", "extent_q05", "extent_q50",
                                           "extent_q95"};
        for (double x : member.extent_thresholds)
            titles.push_back(extent_exceedance_name(x));
        s.header(titles);
        for (const ExtentPoint& p : m.curve) {
            // Without a time grid the first column is given NaN, so the other figures keep their
            // places under the titles.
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

    // The span refers to an array that lives as long as the program, so a caller may keep it.
    std::span<const PlotKind> plots() const override { return member_plot_kinds; }
};

const MemberSection member_extent{};

}  // namespace

extern const ReportSection& member_section;
// The object itself is hidden in the unnamed namespace; other code reaches it through this
// reference, as a plain ReportSection.
const ReportSection& member_section = member_extent;

void write_member_map_csv(const std::filesystem::path& dir, const StudyReport& r)
{
    // The map is stored row by row, so the grid's column count turns an index into a position. It
    // must be the grid the map was computed on.
    const FieldGrid& grid = r.study->member->covariance.grid;
    const std::vector<double>& map = r.member->map;
    std::ostringstream out;
    out << "x_m,y_m," << map_value_name(r.study->export_info->kind) << '\n';
    for (std::size_t c = 0; c < map.size(); ++c) {
        // The coordinates are those of the cell's centre, hence the half. With 10 columns and a
        // spacing of 0.5 m, cell 13 is column 3 of row 1, at x = 1.75 m and y = 0.75 m. A line has
        // row 0 alone, so its y is half a cell throughout.
        const double x = (static_cast<double>(c % grid.columns) + 0.5) * grid.spacing;
        const std::size_t row = c / grid.columns;
        const double y = (static_cast<double>(row) + 0.5) * grid.spacing;
        // NaN becomes an empty field, which the plot script declares as missing. An infinite value
        // is written as a number, and the script blanks it by its own test against 1e300.
        out << format_number(x) << ',' << format_number(y) << ','
            << (std::isnan(map[c]) ? std::string() : format_number(map[c])) << '\n';
    }
    write_file_atomically(dir / "member_map.csv", out.str());
}

}  // namespace dur::host
