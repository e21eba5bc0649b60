// Subset simulation at each time (once for a limit state): Pf, beta and
// their coefficient of variation, or why it stopped short of failure.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/number_text.h"
#include "report/html_cells.h"
#include "report/report_section.h"

namespace dur::host {
namespace {

// One time's result. Pf, beta and the CoVs are null unless the run finished, but the levels and
// calls are given either way, so a reader can see how far it got.
Json subset_entry_json(const SubsetAtTime& at, bool timed)
{
    const SubsetResult& s = at.result;
    Json levels = Json::array();
    for (const SubsetLevel& level : s.levels)
        levels.push_back({{"threshold", json_number(level.threshold)},
                          {"p", json_number(level.probability)},
                          {"cov", json_number(level.cov)}});
    // Both arms must be objects, since update merges keys into one. Setting t_years first keeps it
    // at the head of the entry.
    Json j = timed ? Json{{"t_years", at.t}} : Json::object();
    j.update({{"finished", s.finished},
              {"Pf", s.finished ? json_number(s.pf) : Json(nullptr)},
              {"beta", s.finished ? json_number(s.beta) : Json(nullptr)},
              {"cov", s.finished ? json_number(s.cov) : Json(nullptr)},
              {"cov_independent", s.finished ? json_number(s.cov_independent) : Json(nullptr)},
              {"cov_correlated", s.finished ? json_number(s.cov_correlated) : Json(nullptr)},
              {"levels", levels},
              {"calls", s.calls}});
    if (!s.finished)
        j["warning"] = s.stopped_because;
    return j;
}

// The CoV along the lineages; with more than one level, the bounds of
// independent and of fully correlated levels beside it.
std::string cov_text(const SubsetResult& s)
{
    // The words of the long form take 26 characters, which leaves 69 for its three figures;
    // snprintf would cut a longer text, not overrun the buffer.
    char text[96];
    if (s.levels.size() == 1)
        std::snprintf(text, sizeof text, "%.3f", s.cov);
    else
        std::snprintf(text, sizeof text, "%.3f (the levels' bounds %.3f to %.3f)", s.cov, s.cov_independent,
                      s.cov_correlated);
    return text;
}

// Shared by the console and the HTML warning, so both give the same count.
std::size_t unfinished_times(const StudyReport& r)
{
    return static_cast<std::size_t>(std::count_if(r.subset.begin(), r.subset.end(),
                                                  [](const SubsetAtTime& at) { return !at.result.finished; }));
}

// Holds no state: each method reads the report it is given. Callers must ask present first,
// because summary and console take the front or back of r.subset without a test. An unfinished
// time shows no Pf or beta in any output, since the run never reached failure and has none to
// give.
class Subset final : public ReportSection {
public:
    bool present(const StudyReport& r) const override { return !r.subset.empty(); }

    void summary(const StudyReport& r, Json& summary) const override
    {
        // A limit state gets a plain object, a time grid a list. The paths in html_details follow
        // this: /subset/Pf for the one, /subset/3/Pf for the other.
        if (!on_time_grid(r)) {
            summary["subset"] = subset_entry_json(r.subset.front(), false);
            return;
        }
        Json list = Json::array();
        for (const SubsetAtTime& at : r.subset)
            list.push_back(subset_entry_json(at, true));
        summary["subset"] = list;
    }

    void columns(const StudyReport&, std::vector<ResultColumn>& columns) const override
    {
        // Row k of the result table is taken to be entry k of r.subset, so there must be an entry
        // for each row, in the same order. The finished flag goes along with beta because an
        // unfinished run's beta is no result.
        columns.push_back({"beta_subset", [](const StudyReport& r, std::size_t k) {
                               const SubsetResult& s = r.subset[k].result;
                               return column_value(s.finished, s.beta);
                           }});
    }

    // Pf at the last time, where it was reached.
    void console(const StudyReport& r) const override
    {
        const SubsetAtTime& last = r.subset.back();
        // The strings built here for c_str() are temporaries; they last until printf returns,
        // which is long enough.
        if (last.result.finished)
            std::printf("subset simulation%s: Pf = %.6g, beta = %.4f, CoV %s from %llu calls in %zu levels\n",
                        on_time_grid(r) ? (" at " + format_number(last.t) + " years").c_str() : "", last.result.pf,
                        last.result.beta, cov_text(last.result).c_str(),
                        static_cast<unsigned long long>(last.result.calls), last.result.levels.size());
        // The reason is quoted only when the last time is unfinished. If just earlier times
        // failed, the text points to summary.json, where each of them has its own warning.
        if (const std::size_t unfinished = unfinished_times(r); unfinished > 0)
            std::printf("warning: subset simulation did not reach failure at %zu of %zu times (%s); no Pf is given "
                        "there\n",
                        unfinished, r.subset.size(),
                        last.result.finished ? "see summary.json" : last.result.stopped_because.c_str());
    }

    void html_details(const StudyReport& r, std::ostream& out) const override
    {
        const Study& study = *r.study;
        const bool timed = on_time_grid(r);
        out << "<h3>Subset simulation</h3>\n<p>" << study.subset.samples << " samples a level, p<sub>0</sub> = "
            << printed("%g", study.subset.p0) << ", at most " << study.subset.max_levels
            << " levels; the coefficient of variation at most the sum of the levels' (Au and Beck 2001: their "
               "estimates are correlated, each level's chains starting from the level before's samples).</p>\n"
               "<table>\n<tr>"
            << (timed ? "<th>t (years)</th>" : "")
            << "<th>P<sub>f</sub></th><th>β</th><th>CoV</th><th>levels</th><th>calls</th></tr>\n";
        for (std::size_t k = 0; k < r.subset.size(); ++k) {
            const SubsetAtTime& at = r.subset[k];
            // With more than 12 times, only exact multiples of ten years get a row: a yearly grid
            // from 0 to 50 has 51 entries and shows six rows. The full list stays in summary.json.
            if (timed && r.subset.size() > 12 && std::fmod(at.t, 10.0) != 0.0)
                continue;
            // k counts all entries, skipped ones included, so the path still fits the JSON list:
            // on a yearly grid from 0, the row for 10 years points to /subset/10.
            const std::string p = timed ? "/subset/" + std::to_string(k) : std::string("/subset");
            const SubsetResult& s = at.result;
            out << "<tr>" << (timed ? figure_cell(at.t, "%g", p + "/t_years") : std::string())
                << figure_cell(s.finished ? s.pf : NAN, "%.4g", p + "/Pf")
                << figure_cell(s.finished ? s.beta : NAN, "%.3f", p + "/beta")
                << figure_cell(s.finished ? s.cov : NAN, "%.3f", p + "/cov") << "<td class=\"n\">" << s.levels.size()
                << "</td><td class=\"n\">" << s.calls << "</td></tr>\n";
        }
        out << "</table>\n";
    }

    void html_warnings(const StudyReport& r, std::vector<std::string>& warnings) const override
    {
        if (const std::size_t unfinished = unfinished_times(r); unfinished > 0)
            warnings.push_back("Subset simulation did not reach failure at " + std::to_string(unfinished) + " of " +
                               std::to_string(r.subset.size()) + " times; no Pf is given there.");
    }

    // A row per time (one for a limit state).
    void sheets(const StudyReport& r, const WorkbookPen& pen) const override
    {
        const bool timed = on_time_grid(r);
        Sheet s(pen, "subset");
        s.widths(10, 14);
        s.header({"t_years", "Pf", "beta", "cov", "levels", "calls", "finished"});
        // No times are skipped here, unlike in the HTML table.
        for (const SubsetAtTime& at : r.subset) {
            const SubsetResult& x = at.result;
            // A limit state has no time, but the column stays and gets NaN, so the header is the
            // same for both kinds of study.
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
};

const Subset subset{};

}  // namespace

extern const ReportSection& subset_section;
// The section's one name outside this file; other code sees only a ReportSection. The object it
// refers to is static, so the reference holds for the whole run.
const ReportSection& subset_section = subset;

}  // namespace dur::host
