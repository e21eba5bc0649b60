/*
 * Builds gnuplot scripts for a member's results as text and writes them into the report's
 * directory. Two predicates tell which of the plots a report can have; the writers dereference the
 * member's results unchecked, so the matching predicate has to hold before a writer is called. The
 * extent plot writes its own data file, while the exceedance plot reads columns of curve.csv and
 * the map reads member_map.csv, which have to be there when gnuplot runs. The scripts use bare
 * file names, so gnuplot must be started in that directory.
 */
#include "report/member_plots.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/number_text.h"
#include "report/gnuplot_script.h"
#include "report/result_columns.h"

namespace dur::host {
namespace {

// What a cell of the map shows, for its colour box and caption.
std::string map_quantity(const StudyReport& r)
{
    // The limit state is not a time, so it leaves the switch for the last return. With no default
    // branch, a compiler that warns about switches can point out a newly added kind.
    switch (r.study->export_info->kind) {
    case ResultKind::depth:
        return "the first time the depth reached the cover (years)";
    case ResultKind::initiation_time:
        return std::string("the ") + result_name(*r.study) + " (years)";
    case ResultKind::limit_state:
        break;
    }
    return "the limit state g";
}

}  // namespace

bool has_member_curve(const StudyReport& r)
{
    // The member is tested first, so a study without one stops here. A limit state has no course
    // over time and gets neither the extent plot nor the exceedance plot.
    return r.member.has_value() && r.study->export_info->kind != ResultKind::limit_state;
}

bool has_member_map(const StudyReport& r) { return r.member.has_value() && !r.member->map.empty(); }

void write_extent_plot(const std::filesystem::path& dir, const StudyReport& r)
{
    // The plot command below picks these columns by number: 1:3:5 fills the band from q05 to q95,
    // 1:2 is the mean and 1:4 the median. A change of order here has to be made there too.
    std::ostringstream data;
    data << "# t_years mean q05 q50 q95 of the extent\n";
    for (const ExtentPoint& p : r.member->curve)
        data << format_number(p.t) << ' ' << format_number(p.extent.mean) << ' ' << format_number(p.extent.q05)
             << ' ' << format_number(p.extent.q50) << ' ' << format_number(p.extent.q95) << '\n';
    write_file_atomically(dir / "extent.dat", data.str());
    std::ostringstream s;
    s << "# the extent of corrosion over the member, its mean and 5 to 95 % band; draw with: gnuplot extent.gp\n"
      << "reset\nset datafile separator whitespace\n" << svg_terminal << "set output 'extent.svg.partial'\n"
      << "set title "
      << gnuplot_string(std::string(r.study->export_info->name) + ": share of the member where corrosion has started")
      << " noenhanced\n"
      << "set xlabel 'time (years)'\nset ylabel 'extent (share of the cells)'\nset yrange [0:*]\nset grid\n"
      << "set key top left\n"
      << "plot 'extent.dat' using 1:3:5 with filledcurves fs transparent solid 0.3 noborder lc rgb '" << dark_colour
      << "' title '5 to 95 % of the realisations', \\\n"
      << "     '' using 1:2 with lines lw 2.5 lc rgb '" << dark_colour << "' title 'mean', \\\n"
      << "     '' using 1:4 with lines lw 2 dt 2 lc rgb '" << light_colour << "' title 'median'\n"
      << both_images("extent");
    write_file_atomically(dir / "extent.gp", s.str());
}

void write_exceedance_plot(const std::filesystem::path& dir, const StudyReport& r)
{
    const std::string target = format_number(r.member->target_pf);
    std::ostringstream s;
    // The target line takes its x from the frame (graph 0 to 1) and its y from the data (first),
    // so it spans the plot whatever the times are and still sits at the target's height.
    s << "# the probability that the extent exceeds each threshold; draw with: gnuplot exceedance.gp\n"
      << "reset\nset datafile separator ','\nset datafile missing ''\n" << svg_terminal
      << "set output 'exceedance.svg.partial'\n"
      << "set title "
      << gnuplot_string(std::string(r.study->export_info->name) + ": probability that the extent exceeds a share")
      << " noenhanced\n"
      << "set xlabel 'time (years)'\nset ylabel 'P(extent > x)'\nset yrange [0:1]\nset grid\nset key top left\n"
      << "set arrow from graph 0, first " << target << " to graph 1, first " << target
      << " nohead lw 1.5 dt 2 lc rgb 'red'\n"
      << "set label 'target P_f = " << quoted_number(r.member->target_pf) << "' at graph 0.99, first " << target
      << " right offset 0,0.8 tc rgb 'red'\n";
    const std::vector<double>& thresholds = r.study->member->extent_thresholds;
    s << "plot ";
    for (std::size_t j = 0; j < thresholds.size(); ++j) {
        // The column is looked up by the name that the member's section gives it in curve.csv, so
        // columns added before it do not shift the curves. Both places must build the name with
        // extent_exceedance_name.
        const int column = result_column_number(r, extent_exceedance_name(thresholds[j]));
        // gnuplot takes '' as the file named just before, so the first curve alone spells out
        // curve.csv. The clause every ::1 skips the header row, and dash types count from 1, hence
        // j + 1.
        s << (j ? ", \\\n     " : "") << (j ? "''" : "'curve.csv'") << " every ::1 using 1:" << column
          << " with lines lw 2.5 dt " << j + 1 << " title 'x = " << quoted_number(thresholds[j]) << "'";
    }
    s << '\n' << both_images("exceedance");
    write_file_atomically(dir / "exceedance.gp", s.str());
}

void write_member_map_plot(const std::filesystem::path& dir, const StudyReport& r)
{
    const Member& member = *r.study->member;
    // More than one row of cells makes a coloured image; a single row is drawn as a stepped line,
    // with the value on the y axis.
    const bool plane = member.covariance.grid.rows > 1;
    std::ostringstream s;
    s << "# one realisation of the member, cell by cell; draw with: gnuplot member_map.gp\n"
      << "reset\nset datafile separator ','\nset datafile missing ''\n" << svg_terminal
      << "set output 'member_map.svg.partial'\n"
      << "set title " << gnuplot_string("one realisation: " + map_quantity(r)) << " noenhanced\n"
      << "set xlabel 'along the member (m)'\nset grid front\n";
    // An infinite value (the agent never arrives) is left blank.
    const std::string value = "($3 < 1e300 ? $3 : NaN)";
    // A realisation without a single value to draw (no cell fails within
    // reach): gnuplot refuses a plot whose every point is blank, so the
    // frame is drawn with a note instead.
    const bool drawable = std::any_of(r.member->map.begin(), r.member->map.end(),
                                      [](double v) { return std::isfinite(v) && v < 1e300; });
    if (!drawable) {
        // gnuplot draws the frame and label only with a plot command, so it plots the constant -1,
        // which lies below the y range and stays out of sight.
        s << "set ylabel " << gnuplot_string(plane ? "across (m)" : map_quantity(r)) << " noenhanced\n"
          << "set xrange [0:" << format_number(member.length) << "]\nset yrange [0:"
          << (plane ? format_number(member.width) : std::string("1")) << "]\n"
          << "set label 1 "
          << gnuplot_string("no cell of this realisation has a value to draw: " + map_quantity(r) +
                            " is beyond reach in every cell")
          << " noenhanced at graph 0.5, graph 0.5 center\nplot -1 notitle\n" << both_images("member_map");
        write_file_atomically(dir / "member_map.gp", s.str());
        return;
    }
    // A size ratio of -1 gives a metre the same length on both axes. Low values are darkest, so
    // early times stand out: on a grid from 0 to 50 years the middle colour falls at 0.35 of the
    // range, 17.5 years. A limit state has no such bounds and leaves the colour range to gnuplot.
    if (plane)
        s << "set ylabel 'across (m)'\nset size ratio -1\nset xrange [0:" << format_number(member.length)
          << "]\nset yrange [0:" << format_number(member.width) << "]\n"
          << "set palette defined (0 '#7a0403', 0.35 '" << light_colour << "', 1 '#f7f7f7')\n"
          << "set cblabel " << gnuplot_string(map_quantity(r)) << " noenhanced\n"
          // Times past the grid's end share its colour: the grid is what
          // the study asks about.
          << (r.study->export_info->kind != ResultKind::limit_state
                  ? "set cbrange [" + format_number(r.study->time.start) + ":" + format_number(r.study->time.end) +
                        "]\n"
                  : std::string())
          << "plot 'member_map.csv' every ::1 using 1:2:" << value << " with image notitle\n";
    else
        s << "set ylabel " << gnuplot_string(map_quantity(r)) << " noenhanced\nset xrange [0:"
          << format_number(member.length) << "]\n"
          << "plot 'member_map.csv' every ::1 using 1:" << value << " with steps lw 2 lc rgb '" << dark_colour
          << "' notitle\n";
    s << both_images("member_map");
    write_file_atomically(dir / "member_map.gp", s.str());
}

std::string member_map_caption(const StudyReport& r)
{
    return "One realisation of the member (the first of the run), cell by cell: " + map_quantity(r) +
           "; blank where a cell gives no result or the agent never arrives. The cells are in member_map.csv.";
}

}  // namespace dur::host
