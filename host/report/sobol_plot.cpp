/*
 * Turns a report's Sobol indices into a data file and a gnuplot script that draws them as paired
 * bars with error bars. The data holds one block for the result and one for the failure indicator,
 * and the script selects them by position, so blocks and panels must keep the same order. The same
 * panels are drawn twice, once as SVG and once as PNG. The writer reads the report's Sobol result
 * without a check, so has_sobol must hold first.
 */
#include "report/sobol_plot.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/number_text.h"
#include "report/gnuplot_script.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// A figure in the data file: "NaN" where it has none, which gnuplot skips.
std::string datum(double v) { return std::isfinite(v) ? format_number(v) : std::string("NaN"); }

}  // namespace

bool has_sobol(const StudyReport& r) { return r.sobol.has_value(); }

std::string sobol_group_name(const Study& study, const SobolIndex& index)
{
    // The index stores positions in study.random, not names, so it must be read with the study it
    // was computed from.
    JoinedNames name("+");
    for (std::size_t j : index.inputs)
        name.add(study.random[j].row.symbol);
    return name.text();
}

void write_sobol_plot(const std::filesystem::path& dir, const StudyReport& r)
{
    const Study& study = *r.study;
    const SobolResult& s = *r.sobol;
    std::ostringstream data;
    const SobolOutput* outputs[] = {&s.result, &s.failure};
    for (const SobolOutput* o : outputs) {
        data << "# " << o->of << ": group first first_low first_high total total_low total_high\n";
        for (const SobolIndex& index : o->indices)
            data << data_label(sobol_group_name(study, index)) << ' ' << datum(index.first) << ' '
                 << datum(index.first_low) << ' ' << datum(index.first_high) << ' ' << datum(index.total) << ' '
                 << datum(index.total_low) << ' ' << datum(index.total_high) << '\n';
        // Two blank lines end a gnuplot data block: "index 0" is then the result and "index 1" the
        // failure indicator.
        data << "\n\n";
    }
    write_file_atomically(dir / "sobol.dat", data.str());
    const std::size_t groups = s.result.indices.size();
    // From a little below 0 to a little above 1, wider where an index or
    // its interval lies beyond: a bar is never cut off.
    double low = -0.1, high = 1.05;
    for (const SobolOutput* o : outputs)
        for (const SobolIndex& index : o->indices)
            for (const double v : {index.first, index.first_low, index.first_high, index.total, index.total_low,
                                   index.total_high})
                if (std::isfinite(v)) {
                    // An index of 1.2 moves the top from 1.05 to 1.25, while 0.3 moves neither
                    // end. Both panels share the range, so their bars can be compared.
                    low = std::min(low, v - 0.05);
                    high = std::max(high, v + 0.05);
                }
    std::ostringstream panels;
    // $0 is the row number, from 0. Shifted by 0.18 and 0.34 wide, the first group's bars span
    // -0.35 to -0.01 and 0.01 to 0.35, so they do not touch. The third plot draws nothing and only
    // puts the names on the axis.
    for (std::size_t k = 0; k < 2; ++k) {
        // Boxes with error bars: x:y:ylow:yhigh:width; the groups' names
        // under the pair of bars.
        panels << "set title " << gnuplot_string("Sobol indices of " + outputs[k]->of + ", with 95 % intervals")
               << " noenhanced\n"
               << "plot 'sobol.dat' index " << k << " using ($0 - 0.18):2:3:4:(0.34) with boxerrorbars lc rgb '"
               << dark_colour << "' title 'first order', \\\n     '' index " << k
               << " using ($0 + 0.18):5:6:7:(0.34) with boxerrorbars lc rgb '" << light_colour
               << "' title 'total', \\\n     '' index " << k << " using 0:(NaN):xtic(1) notitle\n";
    }
    std::ostringstream script;
    // Groups are centred on 0, 1, 2 and so on: three of them give an x range of -0.6 to 2.6.
    script << "# Sobol indices, first order and total; draw with: gnuplot sobol.gp\nreset\n"
           << "set datafile separator whitespace\nset datafile missing 'NaN'\nset encoding utf8\n"
           << "set style fill solid 0.8 border lc rgb 'black'\nset grid ytics\n"
           << "set yrange [" << format_number(low) << ":" << format_number(high) << "]\n"
           << "set ylabel 'share of the variance'\nset key top right\nset xzeroaxis lt -1\nset bars 2\n"
           << "set xrange [-0.6:" << format_number(static_cast<double>(groups) - 0.4) << "]\n";
    for (const char* type : {"svg", "png"}) {
        script << (std::string(type) == "svg"
                       ? "set terminal svg size 900,900 dynamic background rgb 'white' font 'sans,13'\n"
                       : "set terminal pngcairo size 1350,1350 background rgb 'white' font 'sans,13'\n")
               << "set output 'sobol." << type << ".partial'\nset multiplot layout 2,1\n"
               << panels.str() << "unset multiplot\nunset output\n";
    }
    write_file_atomically(dir / "sobol.gp", script.str());
}

}  // namespace dur::host
