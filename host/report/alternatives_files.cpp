/*
 * Turns a finished comparison of alternatives into its output: JSON, CSV, gnuplot data and
 * scripts, an HTML page, a workbook and a plain text table. The ranked list gives the order of the
 * rows and refers to the alternatives by index, so the two arguments must belong to the same
 * comparison; names and cost streams are looked up through that index, while totals, differences
 * and P(cheaper) come from the ranking. Currency, unit, horizon and sample count are read from the
 * first alternative and stand for all. The plot files must be written before the plots are drawn,
 * and the plots drawn before the page, which embeds the SVG files it finds in the directory.
 */
#include "report/alternatives_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/csv_fields.h"
#include "platform/number_text.h"
#include "report/cost_files.h"
#include "report/gnuplot_script.h"
#include "report/html_cells.h"
#include "report/html_report.h"
#include "report/html_text.h"
#include "report/summary_json.h"
#include "report/workbook_file.h"
#include "report/workbook_sheet.h"

namespace dur::host {
namespace {

// The first repairs' histogram: bins of this many years.
constexpr double repair_bin_years = 5.0;

// Neither the report nor its costs are tested here, so an alternative must have both set before it
// reaches a function below. The same holds for the study's costs, which the writers read from the
// first alternative.
const LifeCycleCost& costs_of(const Alternative& a) { return *a.report->costs; }

// What the ranking leaves out, and when it is withheld.
std::vector<std::string> ranking_warnings(const std::vector<Alternative>& alternatives,
                                          const AlternativeRanking& ranking)
{
    // The JSON, the page and the text table all take their warnings from here, so a new one shows
    // up in the three of them.
    std::vector<std::string> warnings;
    // `without_total` is indexed by the alternative's place in the input, not by its rank.
    for (std::size_t k = 0; k < alternatives.size(); ++k)
        if (ranking.without_total[k] > 0)
            warnings.push_back(alternatives[k].name + ": " + std::to_string(ranking.without_total[k]) + " of " +
                               std::to_string(ranking.samples) + " samples have no total (NaN results)");
    for (const Alternative& a : alternatives)
        if (!a.report->study->evidence.empty())
            warnings.push_back(a.name + ": its costs are taken over the samples before its evidence");
    // The two messages exclude each other: a withheld ranking has no totals to qualify. Otherwise,
    // with 1000 samples of which 990 are paired, the text reports 990 used and 10 left out, and
    // with all 1000 paired it says nothing.
    if (ranking.withheld)
        warnings.push_back("no ranking: " + std::to_string(ranking.paired) +
                           " samples have a total in every alternative, fewer than the " +
                           std::to_string(min_paired_samples) + " a comparison needs");
    else if (ranking.paired < ranking.samples)
        warnings.push_back("the totals, differences and P(cheaper) are over the " + std::to_string(ranking.paired) +
                           " samples that have a total in every alternative; " +
                           std::to_string(ranking.samples - ranking.paired) + " are left out");
    return warnings;
}

// Entries are listed in ranked order, which the page relies on: it points to a figure as
// /alternatives/k/..., with k the row's place in the same ranked list.
Json alternatives_json(const std::vector<Alternative>& alternatives, const AlternativeRanking& ranking)
{
    const Costs& c = *alternatives.front().report->study->costs;
    Json list = Json::array();
    for (const RankedAlternative& r : ranking.ranked) {
        const Alternative& a = alternatives[r.index];
        const LifeCycleCost& l = costs_of(a);
        // The mean and band of the total are the ranking's; the quantiles added to it, like the
        // streams below, come from the alternative's own costs.
        Json total = cost_estimate_json(r.total);
        total["q05"] = json_number(l.q05);
        total["q50"] = json_number(l.q50);
        total["q95"] = json_number(l.q95);
        Json entry = {{"name", a.name},
                      {"study", a.study.string()},
                      {"folder", a.folder},
                      {"total", total},
                      {"initial", cost_estimate_json(l.initial)},
                      {"protection", cost_estimate_json(l.protection)},
                      {"repair", cost_estimate_json(l.repair)},
                      {"expected_repairs", json_number(l.expected_repairs)},
                      {"samples_without_total", ranking.without_total[r.index]}};
        // There is no difference for the cheapest, nor for any row when the ranking is withheld.
        // The keys are still written, as null, so that every entry has the same shape, and
        // `p_cheaper` is read only together with a difference.
        if (r.difference) {
            entry["difference"] = {{"mean", json_number(r.difference->mean)},
                                   {"band", Json::array({json_number(r.difference->low), json_number(r.difference->high)})}};
            entry["p_cheaper"] = json_number(r.p_cheaper);
        } else {
            entry["difference"] = nullptr;
            entry["p_cheaper"] = nullptr;
        }
        list.push_back(entry);
    }
    // `cheapest` is null when the ranking is withheld. Otherwise the first ranked row is the
    // cheapest, so the ranked list must not be empty.
    return {{"currency", c.currency},
            {"unit", c.unit},
            {"discount_rate", c.discount_rate},
            {"inflation", c.inflation},
            {"horizon_years", c.horizon},
            {"samples", alternatives.front().report->study->samples},
            {"paired_samples", ranking.paired},
            {"cheapest", ranking.withheld ? Json() : Json(alternatives[ranking.ranked.front().index].name)},
            {"warnings", ranking_warnings(alternatives, ranking)},
            {"alternatives", list}};
}

std::string alternatives_csv(const std::vector<Alternative>& alternatives, const AlternativeRanking& ranking)
{
    std::ostringstream csv;
    // The header names 14 columns, and the row below streams its fields in exactly this order; a
    // column added to one must be added to the other at the same place.
    csv << "rank,name,study,total_mean,total_low,total_high,initial,protection,repair,expected_repairs,"
           "difference_mean,difference_low,difference_high,p_cheaper\n";
    const std::vector<RankedAlternative>& ranked = ranking.ranked;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const Alternative& a = alternatives[ranked[k].index];
        const LifeCycleCost& l = costs_of(a);
        const CostEstimate& total = ranked[k].total;
        // NaN and infinities become an empty field, so that a missing figure keeps its column and
        // no reader has to parse "nan".
        auto figure = [](double v) { return std::isfinite(v) ? format_number(v) : std::string(); };
        // When the ranking is withheld the rows are still written in the ranked list's order, with
        // an empty rank.
        csv << (ranking.withheld ? std::string() : std::to_string(k + 1)) << ',' << csv_field(a.name) << ','
            << csv_field(a.study.string()) << ',' << figure(total.mean) << ',' << figure(total.low) << ','
            << figure(total.high) << ',' << figure(l.initial.mean) << ',' << figure(l.protection.mean) << ','
            << figure(l.repair.mean) << ',' << figure(l.expected_repairs) << ',';
        // The first ten fields end with a comma. Three more commas then make four empty fields,
        // the same number as the branch with a difference writes, which keeps the row at 14
        // columns.
        if (ranked[k].difference)
            csv << figure(ranked[k].difference->mean) << ',' << figure(ranked[k].difference->low) << ','
                << figure(ranked[k].difference->high) << ',' << figure(ranked[k].p_cheaper);
        else
            csv << ",,,";
        csv << '\n';
    }
    return csv.str();
}

// Three plots: the expected PV by stream with bands, the cumulative PV
// over time, the years of the first repairs.
void write_plot_files(const std::filesystem::path& dir, const std::vector<Alternative>& alternatives)
{
    const Costs& c = *alternatives.front().report->study->costs;
    std::ostringstream pv;
    pv << "# alternative initial initial_low initial_high protection ... repair ... total total_low total_high\n";
    for (const Alternative& a : alternatives) {
        const LifeCycleCost& l = costs_of(a);
        // The label has to read as a single field, because the script splits at whitespace and
        // counts columns: 1 is the label, then mean, low and high of initial in 2 to 4, protection
        // in 5 to 7, repair in 8 to 10 and total in 11 to 13.
        pv << data_label(a.name);
        for (const CostEstimate* e : {&l.initial, &l.protection, &l.repair, &l.total})
            pv << ' ' << format_number(e->mean) << ' ' << format_number(e->low) << ' ' << format_number(e->high);
        pv << '\n';
    }
    write_file_atomically(dir / "alternatives_pv.dat", pv.str());
    // Four bars of this width sit at -0.3, -0.1, 0.1 and 0.3 from the row number, so they touch
    // and fill -0.4 to 0.4, leaving a gap of 0.2 before the next group. A change of width needs
    // new offsets.
    const double width = 0.2;
    std::ostringstream s;
    // The x range leaves 0.2 beyond the outer bars: two alternatives stand at 0 and 1, their bars
    // end at -0.4 and 1.4, and the range is -0.6 to 1.6. The last plot element draws nothing, as
    // its y is NaN; it is there for xtic(1), which puts the names under the groups at the whole
    // row numbers.
    s << "# expected present value by stream, with 95 % bands; draw with: gnuplot alternatives_pv.gp\nreset\n"
      << "set datafile separator whitespace\n" << svg_terminal << "set output 'alternatives_pv.svg.partial'\n"
      << "set title " << gnuplot_string("expected present value by stream (" + cost_unit_text(c) + ")")
      << " noenhanced\nset ylabel 'present value'\nset grid ytics\nset key top left\nset bars 2\n"
      << "set style fill solid 0.8 border lc rgb 'black'\nset xrange [-0.6:"
      << format_number(static_cast<double>(alternatives.size()) - 0.4) << "]\nset yrange [0:*]\n"
      << "plot 'alternatives_pv.dat' using ($0 - 0.3):2:3:4:(" << width << ") with boxerrorbars lc rgb '" << dark_colour
      << "' title 'initial', \\\n     '' using ($0 - 0.1):5:6:7:(" << width
      << ") with boxerrorbars lc rgb '#9aa7c7' title 'protection', \\\n     '' using ($0 + 0.1):8:9:10:(" << width
      << ") with boxerrorbars lc rgb '" << light_colour << "' title 'repair', \\\n     '' using ($0 + 0.3):11:12:13:("
      << width << ") with boxerrorbars lc rgb '#555555' title 'total', \\\n     '' using 0:(NaN):xtic(1) notitle\n"
      << both_images("alternatives_pv");
    write_file_atomically(dir / "alternatives_pv.gp", s.str());

    std::ostringstream cumulative;
    cumulative << "# year, then the cumulative expected PV of each alternative\n";
    // The first alternative's years serve as the grid for all. The others are read at the same
    // index without a check, so each must have at least as many years, and the same ones, for a
    // row to make sense.
    const std::size_t years = costs_of(alternatives.front()).years.size();
    for (std::size_t y = 0; y < years; ++y) {
        cumulative << format_number(costs_of(alternatives.front()).years[y].year);
        for (const Alternative& a : alternatives)
            cumulative << ' ' << format_number(costs_of(a).years[y].cumulative);
        cumulative << '\n';
    }
    write_file_atomically(dir / "alternatives_cumulative.dat", cumulative.str());
    std::ostringstream cs;
    cs << "# the cumulative expected present value; draw with: gnuplot alternatives_cumulative.gp\nreset\n"
       << "set datafile separator whitespace\n" << svg_terminal << "set output 'alternatives_cumulative.svg.partial'\n"
       << "set title " << gnuplot_string("cumulative expected present value (" + cost_unit_text(c) + ")")
       << " noenhanced\nset xlabel 'time (years)'\nset ylabel 'present value'\nset grid\nset key top left\nplot ";
    // The dash cycles by five and the colour by two, so the pair first repeats after ten
    // alternatives: number 0 is dash 1 in the dark colour, number 5 is dash 1 in the light one.
    const char* const dashes[] = {"1", "2", "4", "5", "3"};
    // Gnuplot counts columns from 1 and the year is the first, so alternative k is in column k +
    // 2. The separator goes before every curve but the first, which leaves no trailing comma to
    // break the plot command.
    for (std::size_t k = 0; k < alternatives.size(); ++k)
        cs << (k ? ", \\\n     " : "") << "'alternatives_cumulative.dat' using 1:" << k + 2 << " with lines lw 2 dt "
           << dashes[k % std::size(dashes)] << " lc rgb '" << (k % 2 ? light_colour : dark_colour) << "' title "
           << gnuplot_string(alternatives[k].name) << " noenhanced";
    cs << '\n' << both_images("alternatives_cumulative");
    write_file_atomically(dir / "alternatives_cumulative.gp", cs.str());

    // The share of samples whose first repair falls in each bin of years;
    // those with none by the horizon are not drawn.
    const auto bins = static_cast<std::size_t>(std::ceil((c.horizon + 1.0) / repair_bin_years));
    std::ostringstream first;
    first << "# bin centre (years), then each alternative's share of samples first repaired in the bin\n";
    // The bin count is taken from the horizon plus one year so that a repair in the horizon year
    // itself gets its proper bin: for 50 years, ceil(51 / 5) is 11 bins, and year 50 falls in
    // index 10, the last.
    std::vector<std::vector<double>> shares(alternatives.size(), std::vector<double>(bins, 0.0));
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
        const LifeCycleCost& l = costs_of(alternatives[k]);
        // A year that is not finite stands for a sample without a repair. It adds to no bin but
        // still counts in the divisor, so an alternative's shares may sum to less than 1. The
        // clamp puts a year past the last bin into that bin, and the floor of 1 avoids dividing by
        // zero samples. The cast to an index needs years that are not negative.
        for (const double year : l.first_repairs)
            if (std::isfinite(year))
                shares[k][std::min(bins - 1, static_cast<std::size_t>(year / repair_bin_years))] +=
                    1.0 / static_cast<double>(std::max<std::uint64_t>(1, l.samples));
    }
    for (std::size_t b = 0; b < bins; ++b) {
        // Centres rather than edges, 2.5, 7.5 and so on, because gnuplot's histeps draws its steps
        // around the x values.
        first << format_number((static_cast<double>(b) + 0.5) * repair_bin_years);
        for (std::size_t k = 0; k < alternatives.size(); ++k)
            first << ' ' << format_number(shares[k][b]);
        first << '\n';
    }
    write_file_atomically(dir / "alternatives_first_repair.dat", first.str());
    std::ostringstream fs;
    fs << "# the years of the first repair; draw with: gnuplot alternatives_first_repair.gp\nreset\n"
       << "set datafile separator whitespace\n" << svg_terminal
       << "set output 'alternatives_first_repair.svg.partial'\n"
       << "set title 'the year of the first repair (share of samples, by " << format_number(repair_bin_years)
       << " years)' noenhanced\nset xlabel 'time (years)'\nset ylabel 'share of samples'\nset grid\nset key top left\nplot ";
    // Same columns, dashes and colours as the cumulative plot, so that an alternative looks alike
    // in both.
    for (std::size_t k = 0; k < alternatives.size(); ++k)
        fs << (k ? ", \\\n     " : "") << "'alternatives_first_repair.dat' using 1:" << k + 2
           << " with histeps lw 2 dt " << dashes[k % std::size(dashes)] << " lc rgb '"
           << (k % 2 ? light_colour : dark_colour) << "' title " << gnuplot_string(alternatives[k].name) << " noenhanced";
    fs << '\n' << both_images("alternatives_first_repair");
    write_file_atomically(dir / "alternatives_first_repair.gp", fs.str());
}

// These base names must match the files written by `write_plot_files`: they select the scripts to
// draw and the SVG files to embed. The captions below are paired with them by index, so the two
// arrays must keep the same length and order.
const char* const plot_names[] = {"alternatives_pv", "alternatives_cumulative", "alternatives_first_repair"};
// The last caption spells out the "five years" of `repair_bin_years`, whereas the plot's title
// prints the constant; a new bin width needs this text changed too.
const char* const plot_captions[] = {
    "The expected present value of each stream and of the total, with the 95 % bands of the means.",
    "The expected present value paid up to each year.",
    ("When the first repair falls: the share of samples in each five years (samples with none by the horizon "
     "are not drawn)."),
};

std::string html(const std::filesystem::path& dir, const std::vector<Alternative>& alternatives,
                 const AlternativeRanking& ranking)
{
    const Costs& c = *alternatives.front().report->study->costs;
    const std::vector<RankedAlternative>& ranked = ranking.ranked;
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>Alternatives</title>\n<style>" << report_style << "</style>\n</head>\n<body>\n"
        << "<h1>Alternatives compared over their life</h1>\n<p class=\"subtitle\">Present values "
        << html_text(cost_unit_text(c)) << " over " << printed("%g", c.horizon) << " years "
        << html_text(discounting_text(c)) << ", each alternative on the same "
        << alternatives.front().report->study->samples << " samples.</p>\n";
    for (const std::string& warning : ranking_warnings(alternatives, ranking))
        out << "<p class=\"warning\">" << html_text(warning) << "</p>\n";
    // The headline reads the first ranked row, which stands for the cheapest only if the ranking
    // was not withheld.
    if (!ranking.withheld)
        out << "<div class=\"answer\"><p class=\"key\">Cheapest: <strong>"
            << html_text(alternatives[ranked.front().index].name) << "</strong>, "
            << printed("%.6g", ranked.front().total.mean) << " expected.</p></div>\n";
    out << "<h2>Side by side</h2>\n<table>\n<tr><th>rank</th><th>alternative</th>"
        << "<th>expected total</th><th>95 % band</th><th>initial</th><th>protection</th><th>repair</th>"
        << "<th>repairs expected</th><th>more than the cheapest</th><th>95 % band</th><th>P(cheapest is cheaper)</th></tr>\n";
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const Alternative& a = alternatives[ranked[k].index];
        const LifeCycleCost& l = costs_of(a);
        // The path of this row's entry in the JSON, handed to each figure cell. It holds because
        // `alternatives_json` lists the same ranked order, and the names appended below must
        // follow its keys.
        const std::string at = "/alternatives/" + std::to_string(k);
        const CostEstimate& total = ranked[k].total;
        out << "<tr><td>" << (ranking.withheld ? std::string() : std::to_string(k + 1)) << "</td>" << text_cell(a.name)
            << figure_cell(total.mean, "%.6g", at + "/total/mean") << "<td class=\"n\">" << printed("%.6g", total.low)
            << " to " << printed("%.6g", total.high) << "</td>"
            << figure_cell(l.initial.mean, "%.6g", at + "/initial/mean")
            << figure_cell(l.protection.mean, "%.6g", at + "/protection/mean")
            << figure_cell(l.repair.mean, "%.6g", at + "/repair/mean")
            << figure_cell(l.expected_repairs, "%.3g", at + "/expected_repairs");
        // Both branches write three cells, which with the eight before them fill the table's 11
        // columns. A row without a difference is the cheapest, unless the ranking is withheld, in
        // which case nothing is called cheapest and the cell stays blank.
        if (ranked[k].difference)
            out << figure_cell(ranked[k].difference->mean, "%.6g", at + "/difference/mean") << "<td class=\"n\">"
                << printed("%.6g", ranked[k].difference->low) << " to " << printed("%.6g", ranked[k].difference->high)
                << "</td>" << figure_cell(ranked[k].p_cheaper, "%.3f", at + "/p_cheaper");
        else
            out << (ranking.withheld ? "<td></td>" : "<td class=\"none\">the cheapest</td>") << "<td></td><td></td>";
        out << "</tr>\n";
    }
    out << "</table>\n<p>The differences are paired: each sample's total against the cheapest's total for the same "
           "sample, so that what the alternatives share (the exposure, the material) leaves the band.</p>\n"
        << "<h2>Plots</h2>\n";
    for (std::size_t p = 0; p < std::size(plot_names); ++p) {
        const std::string name = plot_names[p];
        // A plot without an SVG in the directory is skipped along with its caption, so the page
        // can be written even where nothing was drawn.
        if (!std::filesystem::exists(dir / (name + ".svg")))
            continue;
        out << "<figure id=\"plot-" << name << "\">\n" << inline_svg(dir / (name + ".svg"), name, name)
            << "<figcaption>" << html_text(plot_captions[p]) << "</figcaption>\n</figure>\n";
    }
    out << "<h2>Each alternative</h2>\n<ul>\n";
    // In input order, not by rank. The link is resolved from the page's own place, so `folder` has
    // to be named relative to the directory the page is written to.
    for (const Alternative& a : alternatives)
        out << "<li>" << html_text(a.name) << ": <a href=\"" << html_text(a.folder) << "/report.html\">its report</a> ("
            << html_text(a.study.string()) << ")</li>\n";
    out << "</ul>\n</body>\n</html>\n";
    return out.str();
}

void write_workbook(const std::filesystem::path& dir, const std::vector<Alternative>& alternatives,
                    const AlternativeRanking& ranking)
{
    WorkbookFile file(dir);
    const WorkbookPen pen{file.book(), file.bold()};
    {
        // The enclosing block ends this sheet before the next one is made.
        Sheet s(pen, "alternatives");
        s.widths(24, 14);
        s.header({"rank", "alternative", "expected total", "total low", "total high", "initial", "protection", "repair",
                  "repairs expected", "more than the cheapest", "difference low", "difference high",
                  "P(cheapest is cheaper)"});
        const std::vector<RankedAlternative>& ranked = ranking.ranked;
        for (std::size_t k = 0; k < ranked.size(); ++k) {
            const Alternative& a = alternatives[ranked[k].index];
            const LifeCycleCost& l = costs_of(a);
            const CostEstimate& total = ranked[k].total;
            // The rank is a number cell, so a withheld rank is passed as NaN rather than as text.
            s.number(0, ranking.withheld ? std::nan("") : static_cast<double>(k + 1));
            s.text(1, a.name);
            const double row[] = {total.mean, total.low, total.high, l.initial.mean, l.protection.mean,
                                  l.repair.mean, l.expected_repairs};
            // The seven figures take columns 2 to 8, after rank and name, in the header's order;
            // the difference follows from column 9.
            for (std::size_t j = 0; j < std::size(row); ++j)
                s.number(2 + j, row[j]);
            // Without a difference no cell is written in columns 9 to 12.
            if (ranked[k].difference) {
                s.number(9, ranked[k].difference->mean);
                s.number(10, ranked[k].difference->low);
                s.number(11, ranked[k].difference->high);
                s.number(12, ranked[k].p_cheaper);
            }
            s.next_row();
        }
    }
    Sheet s(pen, "cumulative");
    // The year is column 0 and alternative k column k + 1, in input order as in the plot's data
    // file. The rows below also take their years from the first alternative and index the others
    // alike.
    std::vector<std::string> titles = {"year"};
    for (const Alternative& a : alternatives)
        titles.push_back(a.name);
    s.header(titles);
    const std::vector<CostYear>& years = costs_of(alternatives.front()).years;
    for (std::size_t y = 0; y < years.size(); ++y) {
        s.number(0, years[y].year);
        for (std::size_t k = 0; k < alternatives.size(); ++k)
            s.number(k + 1, costs_of(alternatives[k]).years[y].cumulative);
        s.next_row();
    }
    // Comes last, once both sheets have been filled.
    file.commit();
}

}  // namespace

std::string write_alternatives_files(const std::filesystem::path& dir, const std::filesystem::path& shown,
                                     const std::vector<Alternative>& alternatives,
                                     const AlternativeRanking& ranking)
{
    // Names and paths may hold bytes that are not valid UTF-8. With the replace handler the dump
    // substitutes the replacement character for them; the default handler would throw and no file
    // would be written.
    write_file_atomically(dir / "alternatives.json",
                          alternatives_json(alternatives, ranking).dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    write_file_atomically(dir / "alternatives.csv", alternatives_csv(alternatives, ranking));
    write_plot_files(dir, alternatives);
    // Needs the scripts and data of the line above, and has to finish before the page is built,
    // since the page checks which SVG files exist. The text it gives back is this function's
    // result, handed over once the page and the workbook are written too.
    std::string plots = draw_plots(dir, {std::begin(plot_names), std::end(plot_names)}, shown);
    write_file_atomically(dir / "report.html", html(dir, alternatives, ranking));
    write_workbook(dir, alternatives, ranking);
    return plots;
}

std::string alternatives_table(const std::vector<Alternative>& alternatives,
                               const AlternativeRanking& ranking)
{
    const std::vector<RankedAlternative>& ranked = ranking.ranked;
    std::string text;
    char line[512];
    // The widths here must equal those of the row format below, or the headings drift from their
    // columns. They are minimum widths: a name longer than 24 characters is printed whole and
    // pushes its row to the right.
    std::snprintf(line, sizeof line, "  %-4s %-24s %14s %24s %16s %10s\n", "rank", "alternative", "expected PV",
                  "more than the cheapest", "95 % band", "P(cheaper)");
    text += line;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const Alternative& a = alternatives[ranked[k].index];
        const RankedAlternative& r = ranked[k];
        // Starts empty so that a row without a difference prints a blank band beside the dashes.
        char band[64] = "";
        if (r.difference)
            std::snprintf(band, sizeof band, "%.4g to %.4g", r.difference->low, r.difference->high);
        // The strings behind the c_str() calls are temporaries that live until the end of this
        // statement, long enough for snprintf to copy them; moving such a pointer into a variable
        // first would leave it dangling.
        std::snprintf(line, sizeof line, "  %-4s %-24s %14.6g %24s %16s %10s\n",
                      ranking.withheld ? "-" : std::to_string(k + 1).c_str(), a.name.c_str(), r.total.mean, r.difference ? printed("%.6g", r.difference->mean).c_str() : "-", band,
                      r.difference ? printed("%.3f", r.p_cheaper).c_str() : "-");
        text += line;
    }
    for (const std::string& warning : ranking_warnings(alternatives, ranking))
        text += "warning: " + warning + "\n";
    return text;
}

}  // namespace dur::host
