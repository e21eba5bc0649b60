/*
 * Puts a study's life-cycle cost into words, JSON, a CSV file and the data and gnuplot scripts of
 * two plots. The yearly figures come from the report's cost years and the distribution from its
 * per-sample totals, while currency, unit and rates come from the study's own cost input. Each
 * writer builds its whole text in memory before handing it over, and a plot's data file is written
 * ahead of the script that reads it. No state is kept between calls.
 */
#include "report/cost_files.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/number_text.h"
#include "report/gnuplot_script.h"
#include "report/html_cells.h"

namespace dur::host {
namespace {

// The total's histogram: as many bins as the result's.
constexpr std::size_t total_bins = 40;

}  // namespace

// The writers below dereference the report's costs without checking, so this must hold before they
// are called.
bool has_costs(const StudyReport& r) { return r.costs.has_value(); }

Json cost_estimate_json(const CostEstimate& e)
{
    return {{"mean", json_number(e.mean)},
            {"se", json_number(e.se)},
            {"band", Json::array({json_number(e.low), json_number(e.high)})}};
}

std::string cost_unit_text(const Costs& c)
{
    // Any unit other than "element" reads as per m².
    const std::string per = c.unit == "element" ? "per element" : "per m²";
    return c.currency.empty() ? per : c.currency + " " + per;
}

std::string discounting_text(const Costs& c)
{
    if (c.inflation == 0.0)
        return "at a real discount rate of " + printed("%g", 100.0 * c.discount_rate) + " %";
    // Growth in costs offsets part of the discounting, so the net rate is a quotient, not a
    // difference: 5 % discount and 2 % inflation give 1.05 / 1.02 - 1, printed as 2.94 %.
    const double net = (1.0 + c.discount_rate) / (1.0 + c.inflation) - 1.0;
    return "at a discount rate of " + printed("%g", 100.0 * c.discount_rate) + " % with costs rising " +
           printed("%g", 100.0 * c.inflation) + " % a year (net " + printed("%.3g", 100.0 * net) + " % a year)";
}

void write_cost_csv(const std::filesystem::path& dir, const StudyReport& r)
{
    std::ostringstream csv;
    csv << "year,initial,protection,repair,total,cumulative_pv\n";
    for (const CostYear& y : r.costs->years)
        csv << format_number(y.year) << ',' << format_number(y.initial) << ',' << format_number(y.protection) << ','
            << format_number(y.repair) << ',' << format_number(y.total) << ',' << format_number(y.cumulative) << '\n';
    write_file_atomically(dir / "cost.csv", csv.str());
}

void write_cost_plot(const std::filesystem::path& dir, const StudyReport& r)
{
    const Costs& c = *r.study->costs;
    std::ostringstream data;
    data << "# year cumulative_initial cumulative_protection cumulative_repair cumulative_total\n";
    // Running sums over the years. Each row stacks them: 100 initial, 20 protection and 5 repair
    // become 100, 120 and 125. The last column is the analysis's own cumulative figure, not a sum
    // made here.
    double initial = 0.0, protection = 0.0, repair = 0.0;
    for (const CostYear& y : r.costs->years) {
        initial += y.initial;
        protection += y.protection;
        repair += y.repair;
        data << format_number(y.year) << ' ' << format_number(initial) << ' ' << format_number(initial + protection)
             << ' ' << format_number(initial + protection + repair) << ' ' << format_number(y.cumulative) << '\n';
    }
    write_file_atomically(dir / "cost.dat", data.str());
    std::ostringstream s;
    // Each filled curve reaches down to the axis, so the tallest stack is drawn first and the
    // lower ones paint over it; in another order the upper streams would hide the rest. The title
    // is noenhanced so that characters such as an underscore in the currency print as they are.
    s << "# the cumulative expected present value by stream; draw with: gnuplot cost.gp\nreset\n"
      << "set datafile separator whitespace\n" << svg_terminal << "set output 'cost.svg.partial'\n"
      << "set title " << gnuplot_string("cumulative expected present value (" + cost_unit_text(c) + ")")
      << " noenhanced\nset xlabel 'time (years)'\nset ylabel 'present value'\nset grid\nset key top left\n"
      << "set style fill solid 0.8 border lc rgb 'black'\n"
      << "plot 'cost.dat' using 1:4 with filledcurves x1 lc rgb '" << light_colour << "' title 'repair', \\\n"
      << "     '' using 1:3 with filledcurves x1 lc rgb '#9aa7c7' title 'protection', \\\n"
      << "     '' using 1:2 with filledcurves x1 lc rgb '" << dark_colour << "' title 'initial', \\\n"
      << "     '' using 1:5 with lines lw 2 lc rgb 'black' title 'total'\n"
      << both_images("cost");
    write_file_atomically(dir / "cost.gp", s.str());
}

void write_cost_total_plot(const std::filesystem::path& dir, const StudyReport& r)
{
    const Costs& c = *r.study->costs;
    const std::vector<double>& totals = r.costs->totals;
    // The bounds start crossed, so they stay crossed when no total is finite, and the data file
    // then holds its heading alone.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const double v : totals)
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    std::ostringstream data;
    data << "# total present value: bin centre, samples\n";
    if (low <= high) {
        // When all finite totals are equal the width is 1, which avoids dividing by zero and puts
        // them all in the first bin.
        const double width = high > low ? (high - low) / static_cast<double>(total_bins) : 1.0;
        std::vector<std::size_t> counts(total_bins, 0);
        // With totals from 100 to 500 the width is 10: 137 falls in bin 3, centred on 135, and 500
        // would give index 40, so it is held to 39. Totals that are not finite are left out, as
        // they have no valid index.
        for (const double v : totals)
            if (std::isfinite(v))
                ++counts[std::min(total_bins - 1, static_cast<std::size_t>((v - low) / width))];
        for (std::size_t b = 0; b < total_bins; ++b)
            data << format_number(low + (static_cast<double>(b) + 0.5) * width) << ' ' << counts[b] << '\n';
    }
    write_file_atomically(dir / "cost_total.dat", data.str());
    std::ostringstream s;
    s << "# the distribution of the total present value; draw with: gnuplot cost_total.gp\nreset\n"
      << "set datafile separator whitespace\n" << svg_terminal << "set output 'cost_total.svg.partial'\n"
      << "set title " << gnuplot_string("distribution of the total present value (" + cost_unit_text(c) + ")")
      << " noenhanced\nset xlabel 'total present value'\nset ylabel 'samples'\nset grid\n"
      << "set style fill solid 0.8 border lc rgb 'black'\nset boxwidth 0.95 relative\n"
      << "plot 'cost_total.dat' using 1:2 with boxes lc rgb '" << dark_colour << "' notitle\n"
      << both_images("cost_total");
    write_file_atomically(dir / "cost_total.gp", s.str());
}

}  // namespace dur::host
