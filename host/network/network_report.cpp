/*
 * Presents a network's collected results as two plots, an HTML page and a workbook. Each plot is a
 * data file and a gnuplot script that reads it by column number, so the two must change together.
 * The text that comes back from drawing decides whether the page shows the images or that text
 * instead. The rows arrive sorted, so the short tables take the first ones as the worst, while the
 * map plot puts them back in the order of the elements table. An absent figure is a dash on the
 * page and an empty cell in the workbook.
 */
#include "network/network_report.h"

#include <cmath>
#include <sstream>

#include <xlsxwriter.h>

#include "network/network_collect.h"
#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/utf8_text.h"
#include "report/gnuplot_script.h"
#include "report/html_text.h"
#include "report/workbook_file.h"

namespace dur::host {
namespace {

// Infinity and NaN are no figures a reader can use, so they appear as a dash, like an absent
// value.
std::string shown_number(double v) { return std::isfinite(v) ? quoted_number(v) : "-"; }
std::string shown_number(const std::optional<double>& v) { return v ? quoted_number(*v) : "-"; }

// What the count is of, as the plot and the report call it.
std::string counted(const NetworkInputs& in)
{
    // A base study without [propagation] gets the fixed wording too, since counted_limit gives
    // depassivation for it; other limits bring their own in event.
    const LimitKind& limit = counted_limit(in.base);
    return limit.limit == Limit::depassivation ? "corrosion started" : limit.event;
}

void write_count_plot(const std::filesystem::path& out, const NetworkInputs& in, const NetworkResults& results)
{
    std::ostringstream data;
    data << "# years_from_today past_target expected_corroding corroding_low corroding_high\n";
    for (const CountAtYear& c : results.counts)
        data << format_number(c.years) << ' ' << c.past_target << ' ' << format_number(c.expected) << ' ' << c.low
             << ' ' << c.high << '\n';
    write_file_atomically(out / "count_by_year.dat", data.str());
    std::ostringstream gp;
    // Of the columns, 4 and 5 bound the band, 3 is the expected number and 2 the count below the
    // target. The bounds are the 5 % and 95 % quantiles, hence a band of 90 %. It is plotted first
    // so that the lines lie over it, and steps keep the whole-number count from being drawn as a
    // slope. noenhanced keeps an underscore in a file name from making the next letter a
    // subscript.
    gp << "# elements past the target by year; draw with: gnuplot count_by_year.gp\n"
       << svg_terminal << "set output 'count_by_year.svg.partial'\n"
       << "set title " << gnuplot_string(std::to_string(in.table.elements.size()) + " elements of " + in.network.file)
       << " noenhanced\n"
       << "set xlabel 'years from today'\nset ylabel 'elements'\nset key top left\nset grid\nset yrange [0:*]\n"
       << "plot 'count_by_year.dat' using 1:4:5 with filledcurves lc rgb '" << light_colour
       << "' fs transparent solid 0.35 title " << gnuplot_string(counted(in) + ": 90 % band") << ", \\\n"
       << "     '' using 1:3 with lines lw 2 lc rgb '" << light_colour << "' title "
       << gnuplot_string(counted(in) + ": expected") << ", \\\n"
       << "     '' using 1:2 with steps lw 2 lc rgb '" << dark_colour << "' title "
       << gnuplot_string("beta below the target " + quoted_number(in.base.target_beta)) << "\n"
       << both_images("count_by_year");
    write_file_atomically(out / "count_by_year.gp", gp.str());
}

// With x and y: where each element stands, coloured by the years until it
// reaches the target. Without: the elements in the order of the CSV.
void write_map_plot(const std::filesystem::path& out, const NetworkInputs& in, const NetworkResults& results)
{
    const bool located = in.table.located;
    std::ostringstream data, later;
    data << "# " << (located ? "x y" : "element") << " residual_service_life_years id\n";
    // gnuplot starts a new index after two blank lines. Collecting the second block apart lets one
    // pass over the elements fill both.
    later << "\n\n";
    // Undoes the sort: an element's distance from the start of the table is its slot, so the row
    // of the third element goes to slot 2. This holds only while the rows point into
    // in.table.elements itself, not into a copy, and each element has a row, as the loop below
    // reads every slot without a test for null.
    std::vector<const ElementRow*> by_order(in.table.elements.size());
    for (const ElementRow& r : results.rows)
        by_order[static_cast<std::size_t>(r.element - in.table.elements.data())] = &r;
    for (std::size_t k = 0; k < by_order.size(); ++k) {
        const ElementRow& r = *by_order[k];
        const Element& e = *r.element;
        // A table can have coordinates and still lack them for some elements; those cannot be
        // placed and are left off the map, though the workbook still lists them.
        if (located && !(e.x && e.y))
            continue;
        const std::string where = located ? format_number(*e.x) + " " + format_number(*e.y) : std::to_string(k + 1);
        // Without coordinates the second column is the height of the point, so an element that
        // does not reach the target is drawn at the horizon. With coordinates the script does not
        // use that figure for block 1.
        if (r.residual)
            data << where << ' ' << format_number(*r.residual) << ' ' << data_label(e.id) << '\n';
        else
            later << where << ' ' << format_number(in.horizon) << ' ' << data_label(e.id) << '\n';
    }
    // Block 0: elements that reach the target on the grid; block 1: those
    // that do not.
    write_file_atomically(out / "crossing_map.dat", data.str() + later.str());
    std::ostringstream gp;
    gp << "# years until each element reaches the target; draw with: gnuplot crossing_map.gp\n"
       << svg_terminal << "set output 'crossing_map.svg.partial'\n"
       << "set title " << gnuplot_string("years until beta falls below " + quoted_number(in.base.target_beta))
       << " noenhanced\nset grid\nset key below\n";
    // The flag that shaped the data picks the columns: with coordinates 1:2:3 are x, y and years,
    // without them 1:2 are the element's number and its years. The size ratio of -1 gives both
    // axes the same scale, so the map is not stretched. The palette runs from red for the fewest
    // years to dark_colour for the most.
    if (located)
        gp << "set xlabel 'x'\nset ylabel 'y'\nset size ratio -1\nset cblabel 'years from today'\n"
           << "set palette defined (0 '#b2182b', 1 '" << light_colour << "', 2 '" << dark_colour << "')\n"
           << "plot 'crossing_map.dat' index 0 using 1:2:3 with points pt 7 ps 1.2 palette title "
              "'reaches the target', \\\n"
           << "     '' index 1 using 1:2 with points pt 6 ps 1.2 lc rgb 'grey50' title 'not on the time grid'\n";
    else
        gp << "set xlabel 'element (row of the CSV)'\nset ylabel 'years from today'\nset yrange [0:*]\n"
           << "plot 'crossing_map.dat' index 0 using 1:2 with impulses lw 2 lc rgb '" << dark_colour
           << "' title 'reaches the target', \\\n"
           << "     '' index 1 using 1:2 with points pt 6 lc rgb 'grey50' title 'not within the horizon'\n";
    gp << both_images("crossing_map");
    write_file_atomically(out / "crossing_map.gp", gp.str());
}

void write_html(const std::filesystem::path& out, const NetworkInputs& in, const NetworkResults& results,
                const std::string& plots)
{
    const std::vector<ElementRow>& rows = results.rows;
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
      << html_text("Network " + in.network.file) << "</title>\n<style>body{font-family:sans-serif;max-width:70em;"
      << "margin:2em auto}table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 8px;"
      << "text-align:right}td:first-child{text-align:left}img{max-width:100%}</style></head><body>\n"
      << "<h1>" << html_text("Network " + in.network.file) << "</h1>\n<p>"
      << in.table.elements.size() << " elements (" << html_text(in.table.file) << "), each a run of "
      << html_text(in.base.file) << " with its own values and seed; target beta "
      << html_text(quoted_number(in.base.target_beta)) << ". Figures are updated by an element's inspections "
      << "where it has them.</p>\n";
    h << "<h2>The first to reach the target</h2>\n<table id=\"worst\"><tr><th>element</th><th>age</th>"
      << "<th>beta today</th><th>years to target</th><th>updated</th></tr>\n";
    for (std::size_t k = 0; k < std::min(worst_shown, rows.size()); ++k)
        h << "<tr><td>" << html_text(rows[k].element->id) << "</td><td>" << shown_number(rows[k].element->age)
          << "</td><td>" << shown_number(rows[k].today.beta) << "</td><td>" << shown_number(rows[k].residual)
          << "</td><td>" << (rows[k].updated ? "yes" : "no") << "</td></tr>\n";
    h << "</table>\n<h2>Elements past the target by year</h2>\n";
    // The text from draw_plots doubles as a flag: the images go in only when it begins with
    // "plots", and otherwise the text itself is printed. Rewording it there can therefore change
    // the page here. The images are linked by bare name, so they must stay in the page's folder.
    if (plots.starts_with("plots"))
        h << "<img src=\"count_by_year.svg\" alt=\"elements past the target by year\">\n"
          << "<h2>When each element reaches the target</h2>\n"
          << "<img src=\"crossing_map.svg\" alt=\"years until each element reaches the target\">\n";
    else
        h << "<p>" << html_text(plots) << "</p>\n";
    h << "<table id=\"count\"><tr><th>years from today</th><th>beta below target</th>"
      << "<th>" << html_text(counted(in)) << ": expected</th><th>5 %</th><th>95 %</th></tr>\n";
    for (const CountAtYear& c : results.counts)
        h << "<tr><td>" << shown_number(c.years) << "</td><td>" << c.past_target << "</td><td>"
          << shown_number(c.expected) << "</td><td>" << c.low << "</td><td>" << c.high << "</td></tr>\n";
    // The note and the loop below share one bound: exactly report_rows elements give the whole
    // table and no note; one more brings the note and leaves out the last row.
    h << "</table>\n<h2>Every element</h2>\n<p>Earliest to reach the target first"
      << (rows.size() > report_rows ? "; the first " + std::to_string(report_rows) + " of " +
                                          std::to_string(rows.size()) + " (network.csv and results.xlsx hold all)"
                                    : "")
      << ".</p>\n<table id=\"elements\"><tr><th>element</th><th>age</th><th>Pf today</th><th>beta today</th>"
      << "<th>beta at service life</th><th>first crossing (age)</th><th>years to target</th><th>updated</th></tr>\n";
    for (std::size_t k = 0; k < std::min(report_rows, rows.size()); ++k) {
        const ElementRow& r = rows[k];
        h << "<tr><td>" << html_text(r.element->id) << "</td><td>" << shown_number(r.element->age) << "</td><td>"
          << shown_number(r.today.pf) << "</td><td>" << shown_number(r.today.beta) << "</td><td>"
          << shown_number(r.end_of_life.beta) << "</td><td>" << shown_number(r.crossing) << "</td><td>"
          << shown_number(r.residual) << "</td><td>" << (r.updated ? "yes" : "no") << "</td></tr>\n";
    }
    h << "</table>\n</body></html>\n";
    write_file_atomically(out / "report.html", h.str());
}

// A sheet with its header in bold and its columns wide enough to read.
lxw_worksheet* sheet(const WorkbookFile& file, const char* name, const std::vector<std::string>& titles)
{
    // libxlsxwriter returns null for a name that is taken or not valid. The titles fill row 0, so
    // callers begin their data at row 1.
    lxw_worksheet* s = workbook_add_worksheet(file.book(), name);
    if (s == nullptr)
        throw RunError(std::string("cannot add the sheet ") + name + " to results.xlsx");
    for (std::size_t c = 0; c < titles.size(); ++c)
        worksheet_write_string(s, 0, static_cast<lxw_col_t>(c), titles[c].c_str(), file.bold());
    worksheet_set_column(s, 0, static_cast<lxw_col_t>(titles.size()), 14, nullptr);
    return s;
}

void number(lxw_worksheet* s, lxw_row_t row, lxw_col_t col, double v)
{
    // A workbook cell cannot hold infinity or NaN as a number, so the cell is left empty.
    if (std::isfinite(v))
        worksheet_write_number(s, row, col, v, nullptr);
}
void number(lxw_worksheet* s, lxw_row_t row, lxw_col_t col, const std::optional<double>& v)
{
    // A held value goes on to the overload for double, so one that is not finite leaves the cell
    // empty too.
    if (v)
        number(s, row, col, *v);
}

void write_workbook(const std::filesystem::path& out, const NetworkResults& results)
{
    WorkbookFile book(out);
    // A title's position in this list is the column number used below, from 0 for id to 10 for
    // beta_today_prior. A title put in the middle moves every number after it.
    lxw_worksheet* table = sheet(book, "elements", {"id", "age", "service_life", "updated", "Pf_today", "beta_today",
                                                   "Pf_service_life", "beta_service_life", "first_crossing_years",
                                                   "residual_service_life_years", "beta_today_prior"});
    lxw_row_t row = 1;
    for (const ElementRow& r : results.rows) {
        // libxlsxwriter expects UTF-8, which an id from the user's CSV need not be.
        worksheet_write_string(table, row, 0, valid_utf8(r.element->id).c_str(), nullptr);
        number(table, row, 1, r.element->age);
        number(table, row, 2, r.element->service_life);
        worksheet_write_string(table, row, 3, r.updated ? "yes" : "no", nullptr);
        number(table, row, 4, r.today.pf);
        number(table, row, 5, r.today.beta);
        number(table, row, 6, r.end_of_life.pf);
        number(table, row, 7, r.end_of_life.beta);
        number(table, row, 8, r.crossing);
        number(table, row, 9, r.residual);
        if (r.today_prior)
            number(table, row, 10, r.today_prior->beta);
        ++row;
    }
    lxw_worksheet* count = sheet(book, "count_by_year", {"years_from_today", "past_target", "expected_corroding",
                                                        "corroding_low", "corroding_high"});
    row = 1;
    for (const CountAtYear& c : results.counts) {
        number(count, row, 0, c.years);
        // Numbers in a workbook are doubles; a whole count converts exactly up to 2^53.
        number(count, row, 1, static_cast<double>(c.past_target));
        number(count, row, 2, c.expected);
        number(count, row, 3, static_cast<double>(c.low));
        number(count, row, 4, static_cast<double>(c.high));
        ++row;
    }
    lxw_worksheet* worst = sheet(book, "worst", {"id", "residual_service_life_years", "beta_today", "updated"});
    for (std::size_t k = 0; k < std::min(worst_shown, results.rows.size()); ++k) {
        const ElementRow& r = results.rows[k];
        // Row 0 holds the titles, so k = 0 goes to row 1.
        const auto at = static_cast<lxw_row_t>(k + 1);
        worksheet_write_string(worst, at, 0, valid_utf8(r.element->id).c_str(), nullptr);
        number(worst, at, 1, r.residual);
        number(worst, at, 2, r.today.beta);
        worksheet_write_string(worst, at, 3, r.updated ? "yes" : "no", nullptr);
    }
    book.commit();
}

}  // namespace

std::string write_network_report(const std::filesystem::path& out, const std::filesystem::path& shown,
                                 const NetworkInputs& in, const NetworkResults& results)
{
    // The order matters: the data and scripts must be in out before draw_plots can use them, and
    // the page needs the text it returns. That text is handed to write_html as an argument because
    // results.plots is still empty here; collect_network sets it from the return value.
    write_count_plot(out, in, results);
    write_map_plot(out, in, results);
    std::vector<std::string> plots(std::begin(network_plots), std::end(network_plots));
    std::string drawn = draw_plots(out, plots, shown);
    write_html(out, in, results, drawn);
    write_workbook(out, results);
    return drawn;
}

}  // namespace dur::host
