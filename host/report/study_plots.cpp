/*
 * Turns a study's report into gnuplot scripts with their data files, has them drawn, and supplies
 * the captions for report.html. Each plot is a PlotKind entry that joins a test on the report, a
 * writer and a caption; plot_kinds strings the entries together, with those of the analysis
 * sections in the middle. write_plots selects by the tests, runs the writers and then passes the
 * names to draw_plots. plots_drawn looks for the SVG files on disk, so it has a meaningful answer
 * only after that. The beta plot has no data file of its own and reads curve.csv.
 */
#include "report/study_plots.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/run_program.h"
#include "report/evidence_summary.h"
#include "report/gnuplot_script.h"
#include "report/report_section.h"
#include "report/html_text.h"
#include "report/result_columns.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// The beta axis: at least -1 to the target and a little above, at most
// -6 to 8 (beyond, sampled indices tell nothing).
constexpr double beta_axis_floor = -6.0;
constexpr double beta_axis_ceiling = 8.0;

// Whether subset simulation found beta at some time: its line has a point.
bool subset_found_beta(const StudyReport& r)
{
    // An analysis that did not run leaves the list empty, for which any_of gives false.
    return std::any_of(r.subset.begin(), r.subset.end(), [](const SubsetAtTime& at) { return at.result.finished; });
}

// The range of the beta axis, from every index the plot draws.
std::pair<double, double> beta_axis(const StudyReport& r)
{
    // Starting values that hold even without any finite index: a target of 3.8 gives an axis from
    // -1 to 4.8, so the target line is in view.
    double low = -1.0, high = r.study->target_beta + 1.0;
    auto take = [&](double beta) {
        // An index is infinite where Pf is 0 or 1, and one such value would otherwise push the
        // axis straight to its limit.
        if (std::isfinite(beta)) {
            // The axis grows by whole units, with half a unit of headroom on top: an index of 4.2
            // asks for at least 5.5, and one of -1.3 for at most -2.
            low = std::min(low, std::floor(beta));
            high = std::max(high, std::ceil(beta) + 0.5);
        }
    };
    for (const CurvePoint& c : r.curve)
        take(c.beta);
    // An unconverged FORM result is no index to scale by. The subset and updated values below are
    // filtered by the same conditions that beta_script uses to draw their lines.
    for (const ReliabilityAtTime& at : r.reliability)
        if (at.form.converged)
            take(at.form.beta);
    for (const SubsetAtTime& at : r.subset)
        if (at.result.finished)
            take(at.result.beta);
    if (r.updated && !r.updated->collapsed)
        for (const UpdatedCurvePoint& c : r.updated->curve)
            take(c.beta);
    // The limits are applied last, so an index of 9.3, which asks for 10.5, still ends the axis at
    // 8.
    return {std::max(low, beta_axis_floor), std::min(high, beta_axis_ceiling)};
}

// Builds the script in three steps: the settings, the marks for target, crossing and inspections,
// and finally one plot command joined from the curves this report has. It returns the text and
// writes no file.
std::string beta_script(const StudyReport& r)
{
    const Study& study = *r.study;
    const std::string target = format_number(study.target_beta);
    const auto [low, high] = beta_axis(r);
    std::ostringstream beta;
    // curve.csv leaves a cell empty where a column has no value; declaring the empty string as
    // missing keeps gnuplot from plotting it. The image goes to a .partial name, so a drawing that
    // breaks off is not taken for beta.svg by plots_drawn. The target's line mixes coordinates:
    // its x runs over the graph from 0 to 1 and its y is in axis units, so it spans the plot
    // whatever the time range.
    beta << "# beta(t) with its 95 % band, and Pf(t); draw with: gnuplot beta.gp\n"
         << svg_terminal << "set output 'beta.svg.partial'\n"
         << "set datafile separator ','\nset datafile missing ''\n"
         << "set title " << gnuplot_string(std::string(study.export_info->name) +
                                           ": reliability index and probability of " + failure_name(study)) << " noenhanced\n"
         << "set xlabel 'time (years)'\nset ylabel 'reliability index β'\n"
         << "set y2label 'P_f'\nset y2tics\nset ytics nomirror\nset grid\n"
         // Below the plot, the legend overlaps nothing.
         << "set key below horizontal\n"
         << "set yrange [" << low << ":" << high << "]\nset y2range [0:1]\n"
         << "set arrow from graph 0, first " << target << " to graph 1, first " << target
         << " nohead lw 1.5 dt 2 lc rgb 'red'\n"
         << "set label 'target β = " << target << "' at graph 0.01, first " << target
         << " offset 0,1 tc rgb 'red'\n";
    if (r.first_below_target) {
        const std::string t = format_number(*r.first_below_target);
        // The label on the side of the crossing with more room.
        const bool right_half = *r.first_below_target > 0.5 * (study.time.start + study.time.end);
        // On a grid from 0 to 50 years a crossing at 30 lies in the right half, so the text is
        // right-justified and shifted left of its point; at 20 it starts to the right of the
        // point. Either way it runs towards the middle and not over the border.
        beta << "set arrow from " << t << ", graph 0 to " << t << ", graph 1 nohead dt 3 lc rgb 'black'\n"
             << "set label 'β < target from " << t << " years' at " << t << ", first " << target
             << (right_half ? " right" : " left") << " point pt 7 ps 1.2 lc rgb 'red' offset "
             << (right_half ? "-1,-1" : "1,-1") << "\n";
    }
    if (r.updated) {
        // One mark per inspection age while they are few; beyond, the span
        // of the ages as one shaded band.
        const std::vector<double> ages = inspection_ages(study.evidence);
        // The code reads ages.front() and ages.back() as the ends of the span, so inspection_ages
        // must return at least one age, in ascending order.
        if (ages.size() <= listed_evidence_rows) {
            for (double age : ages)
                beta << "set arrow from " << format_number(age) << ", graph 0 to " << format_number(age)
                     << ", graph 1 nohead lw 1 dt 5 lc rgb 'dark-red'\n";
            // One label serves all the lines and stands beside the last of them, so that the texts
            // do not pile up.
            beta << "set label 'inspection' at " << format_number(ages.back())
                 << ", graph 0.05 offset 0.5,0 tc rgb 'dark-red'\n";
        } else {
            // "behind" puts the band under the curves, which would otherwise be tinted by it.
            beta << "set object rectangle from " << format_number(ages.front()) << ", graph 0 to "
                 << format_number(ages.back())
                 << ", graph 1 behind fillcolor rgb 'dark-red' fillstyle transparent solid 0.12 noborder\n"
                 << "set label '" << ages.size() << " inspection ages' at " << format_number(ages.back())
                 << ", graph 0.05 offset 0.5,0 tc rgb 'dark-red'\n";
        }
    }
    // curve.csv's columns, by name.
    auto column = [&r](const char* name) { return std::to_string(result_column_number(r, name)); };
    // Each entry is one element of the plot command, and their order is the order of the legend
    // and of the drawing: later curves lie over earlier ones.
    std::vector<std::string> lines;
    if (r.sampled) {
        // The band of beta is the band of Pf read through -Phi^-1.
        // Where an end of the band is 0 or 1, beta's is off the axis.
        const std::string low_end = "$" + column("Pf_high"), high_end = "$" + column("Pf_low");
        // Beta falls as Pf rises, so the ends swap: a Pf band from 0.00135 to 0.0228 becomes a
        // beta band from about 2 to 3. invnorm has no finite value at 0 or 1, so an end there is
        // replaced by the axis limit and the fill runs to the edge of the plot. "every ::1" skips
        // the CSV's header row.
        lines.push_back("'curve.csv' every ::1 using 1:(" + low_end + " < 1 ? -invnorm(" + low_end + ") : " +
                        format_number(low) + "):(" + high_end + " > 0 ? -invnorm(" + high_end + ") : " +
                        format_number(high) + ") with filledcurves "
                        "fs transparent solid 0.3 noborder lc rgb '" + std::string(dark_colour) +
                        "' title '95 % band of β'");
        // In gnuplot an empty file name repeats the previous one, so this entry and the next must
        // stay behind the entry that names curve.csv.
        lines.push_back("'' every ::1 using 1:" + column("beta") + " with lines lw 2.5 lc rgb '" +
                        std::string(dark_colour) + "' title 'β(t)'");
        lines.push_back("'' every ::1 using 1:" + column("Pf") + " axes x1y2 with lines lw 2 lc rgb '" +
                        std::string(light_colour) + "' title 'P_f(t) (right axis)'");
    }
    // From here on the entries name curve.csv in full, because without a sample set any of them
    // may come first. Each condition must also guarantee that its column exists:
    // result_column_number gives 0 for an absent one, and gnuplot reads column 0 as the row
    // number, which would draw a plausible but meaningless line.
    if (has_form(r))
        lines.push_back("'curve.csv' every ::1 using 1:" + column("beta_form") +
                        " with lines lw 2 dt 2 lc rgb 'dark-green' title 'β FORM'");
    if (has_sorm(r))
        lines.push_back("'curve.csv' every ::1 using 1:" + column("beta_sorm") +
                        " with lines lw 2 dt 4 lc rgb 'purple' title 'β SORM (Breitung)'");
    if (subset_found_beta(r))
        lines.push_back("'curve.csv' every ::1 using 1:" + column("beta_subset") +
                        " with points pt 6 ps 0.8 lc rgb 'black' title 'β subset simulation'");
    if (r.updated && !r.updated->collapsed)
        lines.push_back("'curve.csv' every ::1 using 1:" + column("beta_updated") +
                        " with lines lw 3 lc rgb 'dark-red' title 'β updated by the inspections'");
    // The separator goes before each entry except the first, and its backslash continues the
    // command on the next line.
    beta << "plot ";
    for (std::size_t k = 0; k < lines.size(); ++k)
        beta << (k ? ", \\\n     " : "") << lines[k];
    beta << '\n' << both_images("beta");
    return beta.str();
}

std::string histogram_script(const StudyReport& r)
{
    const ExportInfo& info = *r.study->export_info;
    const bool depth = info.kind == ResultKind::depth;
    // Names the result for the title and the x axis. For a depth the title adds that it is the one
    // at the last time, while the axis keeps the short name.
    const std::string what =
        info.kind == ResultKind::limit_state ? "limit state g" : depth ? "depth" : result_name(*r.study);
    std::ostringstream h;
    // "reset" clears settings that an earlier script in the same gnuplot session may have left.
    // "noenhanced" prints names as they are, where gnuplot would otherwise turn an underscore into
    // a subscript. The unit is put in parentheses only when its text is not empty, so it must be a
    // valid string and not null.
    h << "# histogram of the result; draw with: gnuplot histogram.gp\n"
      << "reset\nset datafile separator whitespace\n"
      << svg_terminal << "set output 'histogram.svg.partial'\n"
      << "set title "
      << gnuplot_string(std::string(info.name) + ": distribution of the " +
                        (depth ? std::string("depth at the last time") : what))
      << " noenhanced\n"
      << "set xlabel " << gnuplot_string(what + (*info.unit ? std::string(" (") + info.unit + ")" : std::string()))
      << " noenhanced\nset ylabel 'samples'\nset style fill solid 0.8 border lc rgb 'black'\nset boxwidth 0.95 relative\n"
      << "set grid\n";
    // The vertical line lets the reader compare the distribution with the cover; its label says
    // when the value is a median.
    if (r.cover)
        h << "set arrow from " << r.cover->value << ", graph 0 to " << r.cover->value
          << ", graph 1 nohead lw 2 lc rgb 'red'\n"
          << "set label '" << (r.cover->median ? "median cover" : "cover") << "' at " << r.cover->value
          << ", graph 0.95 offset 1,0 tc rgb 'red'\n";
    h << "plot 'histogram.dat' using 1:2 with boxes lc rgb '" << dark_colour << "' notitle\n"
      << both_images("histogram");
    return h.str();
}

std::string sensitivity_script(const StudyReport& r)
{
    std::ostringstream s;
    // Bars are placed by column 0, the row number, so the order of sensitivity.dat is the order on
    // the page. The colour depends on the sign; the +1 drops the first character of each colour
    // constant, so these must be one mark such as '#' followed by hex digits. Labels stand 0.06
    // beyond the bar's end: a correlation of -0.42 has its label at -0.48. Even for a correlation
    // of 1 the label at 1.06 fits into the range of 1.15.
    s << "# rank-correlation sensitivity, largest first; draw with: gnuplot sensitivity.gp\n"
      << "reset\nset datafile separator whitespace\n"
      << svg_terminal << "set output 'sensitivity.svg.partial'\n"
      << "set title "
      << gnuplot_string(std::string(r.study->export_info->name) + ": rank correlation of each random input with " +
                        r.sensitivity_basis)
      << " noenhanced\n"
      << "set ylabel 'Spearman rank correlation'\nset yrange [-1.15:1.15]\n"
      << "set style fill solid 1.0 border lc rgb 'black'\nset boxwidth 0.6\nset grid ytics\nset xzeroaxis lt -1\n"
      << "set key off\n"
      << "plot 'sensitivity.dat' using 0:2:($2 >= 0 ? " << "0x" << std::string(dark_colour + 1) << " : 0x"
      << std::string(light_colour + 1) << "):xtic(1) with boxes lc rgb variable, \\\n"
      << "     '' using 0:($2 >= 0 ? $2 + 0.06 : $2 - 0.06):(sprintf('%+.2f', $2)) with labels\n"
      << both_images("sensitivity");
    return s.str();
}

// Only the script is written, so curve.csv must be in the same folder by the time gnuplot runs.
void write_beta(const std::filesystem::path& dir, const StudyReport& r) { write_file_atomically(dir / "beta.gp", beta_script(r)); }

void write_histogram(const std::filesystem::path& dir, const StudyReport& r)
{
    std::ostringstream hist;
    hist << "# bin_centre count\n";
    // Centres and counts are parallel lists: the loop runs over the centres and needs a count for
    // each.
    for (std::size_t b = 0; b < r.histogram.centres.size(); ++b)
        hist << r.histogram.centres[b] << ' ' << r.histogram.counts[b] << '\n';
    write_file_atomically(dir / "histogram.dat", hist.str());
    write_file_atomically(dir / "histogram.gp", histogram_script(r));
}

void write_sensitivity(const std::filesystem::path& dir, const StudyReport& r)
{
    // Indices are sorted and not the values, because the same index finds both the correlation and
    // the input's symbol. Correlations 0.1, -0.7 and 0.3 give the order 1, 2, 0. The stable sort
    // leaves equal magnitudes in the study's order, so repeated runs write the same file.
    std::vector<std::size_t> order(r.sensitivity.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::abs(r.sensitivity[a]) > std::abs(r.sensitivity[b]);
    });
    std::ostringstream sens;
    sens << "# input rank_correlation, largest magnitude first\n";
    for (std::size_t s : order)
        sens << data_label(r.study->random[s].row.symbol) << ' ' << format_number(r.sensitivity[s]) << '\n';
    write_file_atomically(dir / "sensitivity.dat", sens.str());
    write_file_atomically(dir / "sensitivity.gp", sensitivity_script(r));
}

bool has_fitted_inputs(const StudyReport& r)
{
    return std::any_of(r.study->random.begin(), r.study->random.end(),
                       [](const RandomInput& ri) { return ri.fit != nullptr; });
}

// Each fitted input's data as a density histogram (index 2k of fits.dat)
// and its fitted density (index 2k + 1), one panel each.
void write_fits(const std::filesystem::path& dir, const StudyReport& r)
{
    // Dividing by curve_points - 1 below makes the last point land exactly on the upper end of the
    // curve's range.
    constexpr std::size_t curve_points = 200;
    std::ostringstream data;
    std::ostringstream panels;
    std::size_t count = 0;
    for (const RandomInput& ri : r.study->random) {
        if (ri.fit == nullptr)
            continue;
        const std::vector<double>& x = ri.fit->values;
        // The iterators are dereferenced at once, so a fit must hold at least one value, and the
        // bin width needs two different ones.
        const auto [low_it, high_it] = std::minmax_element(x.begin(), x.end());
        const double low = *low_it, high = *high_it;
        // The square root of the number of values, rounded up and held between 5 and 40: 30 values
        // give 6 bins, 10 values give 5 instead of 4, and 2000 values give 40 instead of 45.
        const std::size_t bins = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(x.size())))), 5, 40);
        const double width = (high - low) / static_cast<double>(bins);
        std::vector<std::size_t> counts(bins, 0);
        // The largest value falls just past the last bin and is put back into it: with data from 0
        // to 10 in 5 bins of width 2, the value 10 computes index 5 and is counted in bin 4.
        for (double v : x)
            ++counts[std::min(bins - 1, static_cast<std::size_t>((v - low) / width))];
        data << "# " << ri.row.symbol << ": bin_centre density width\n";
        // Dividing by the number of values times the width makes the bars' areas add up to 1, the
        // scale of the fitted density drawn over them. Six of 30 values in a bin of width 2 give
        // 0.1. The third column sets the width of the boxes.
        for (std::size_t b = 0; b < bins; ++b)
            data << format_number(low + (static_cast<double>(b) + 0.5) * width) << ' '
                 << format_number(static_cast<double>(counts[b]) / (static_cast<double>(x.size()) * width)) << ' '
                 << format_number(width) << '\n';
        // Two blank lines end a block for gnuplot's "index"; with fewer, the histogram and the
        // curve would be read as one.
        data << "\n\n# " << ri.row.symbol << ": x fitted_density\n";
        // The curve extends a tenth of the data's range beyond each end: data from 0 to 10 are
        // drawn with a density from -1 to 11.
        const double margin = 0.1 * (high - low);
        for (std::size_t k = 0; k < curve_points; ++k) {
            const double v = low - margin + (high - low + 2.0 * margin) * static_cast<double>(k) / (curve_points - 1);
            data << format_number(v) << ' ' << format_number(ri.distribution.density(v)) << '\n';
        }
        data << "\n\n";
        const DistributionFit& fit = ri.fit->fit;
        JoinedNames parameter_list;
        for (const auto& [name, value] : ri.distribution.quoted_parameters())
            parameter_list.add(name + " " + quoted_number(value));
        const std::string parameters = parameter_list.text();
        // `count` numbers the fitted inputs alone, not the position in study.random, so it matches
        // the blocks written to fits.dat: the third fitted input, with count 2, reads blocks 4 and
        // 5.
        panels << "set title "
               << gnuplot_string(std::string(ri.row.symbol) + ": " + fit.kind + " (" + parameters + "), " +
                                 std::to_string(fit.count) + " values, Kolmogorov-Smirnov p = " +
                                 quoted_number(fit.ks_p_value))
               << " noenhanced\nset xlabel " << gnuplot_string(ri.row.symbol) << " noenhanced\n"
               << "plot 'fits.dat' index " << 2 * count << " using 1:2:3 with boxes fs solid 0.6 lc rgb '"
               << dark_colour << "' title 'data', \\\n     '' index " << 2 * count + 1
               << " using 1:2 with lines lw 3 lc rgb '" << light_colour << "' title 'fitted density'\n";
        // Must come after the panel's text, which uses the old value for its block numbers.
        ++count;
    }
    // Each panel gets 380 units of height, so three inputs give an SVG of 900 by 1140. The PNG is
    // one and a half times that in both directions, 1350 by 1710.
    const std::string height = std::to_string(std::max<std::size_t>(1, count) * 380);
    std::ostringstream script;
    script << "# inputs fitted to data; draw with: gnuplot fits.gp\nreset\nset datafile separator whitespace\n"
           << "set encoding utf8\nset style fill solid 0.6 border lc rgb 'black'\nset grid\nset ylabel 'density'\n";
    // The panels are replayed in full for each format, since a multiplot consists of several plot
    // commands. "unset output" closes the image before the next terminal is set.
    for (const char* type : {"svg", "png"}) {
        script << (std::string(type) == "svg"
                       ? "set terminal svg size 900," + height + " dynamic background rgb 'white' font 'sans,13'\n"
                       : "set terminal pngcairo size 1350," + std::to_string(std::stoul(height) * 3 / 2) +
                             " background rgb 'white' font 'sans,13'\n")
               << "set output 'fits." << type << ".partial'\nset multiplot layout " << count << ",1\n"
               << panels.str() << "unset multiplot\nunset output\n";
    }
    write_file_atomically(dir / "fits.dat", data.str());
    write_file_atomically(dir / "fits.gp", script.str());
}

// The plots every study may have, before and after those of its analyses'
// sections.
const PlotKind plots_before[] = {
    // Where some beta(t) was found: sampled, by FORM or by subset simulation.
    {"beta",
     [](const StudyReport& r) {
         // The three alternatives are the conditions under which beta_script adds a curve, so its
         // plot command is never left empty. An updated curve by itself does not bring the plot
         // about.
         return r.study->export_info->kind != ResultKind::limit_state &&
                (r.sampled || has_form(r) || subset_found_beta(r));
     },
     write_beta,
     [](const StudyReport&) {
         return std::string("Reliability index β(t) with its 95 % band, P<sub>f</sub>(t) on the right axis, the "
                            "target and its crossing.");
     }},
    // Without a finite result there is nothing to bin (every ti infinite:
    // the agent never reaches the steel).
    {"histogram", [](const StudyReport& r) { return r.sampled && !r.histogram.centres.empty(); }, write_histogram,
     [](const StudyReport&) { return std::string("Distribution of the result over the samples."); }},
    {"fits", has_fitted_inputs, write_fits,
     [](const StudyReport&) {
         return std::string("Each input fitted to data: a histogram of the data, as a density, and the fitted "
                            "distribution's density.");
     }},
};

const PlotKind plots_after[] = {
    // Without random inputs there is nothing to rank.
    {"sensitivity", [](const StudyReport& r) { return !r.sensitivity.empty(); }, write_sensitivity,
     [](const StudyReport& r) {
         // Captions are HTML, so the basis is escaped here; the script passes the same text
         // through gnuplot_string instead.
         return "Spearman rank correlation of each random input with " + html_text(r.sensitivity_basis) +
                ", largest first.";
     }},
};

// In the order they are drawn and shown.
std::vector<const PlotKind*> plot_kinds()
{
    // The pointers outlive the spans they were taken from, so a section's plots() must refer to
    // storage that lasts, as the two tables here do.
    std::vector<const PlotKind*> kinds;
    for (const PlotKind& plot : plots_before)
        kinds.push_back(&plot);
    for (const ReportSection* section : report_sections())
        for (const PlotKind& plot : section->plots())
            kinds.push_back(&plot);
    for (const PlotKind& plot : plots_after)
        kinds.push_back(&plot);
    return kinds;
}

const PlotKind* find_plot(const std::string& name)
{
    // Compares the text and returns the first match, so a plot's name must be unique across the
    // tables and the sections; its files are named after it too.
    for (const PlotKind* plot : plot_kinds())
        if (name == plot->name)
            return plot;
    return nullptr;
}

}  // namespace

std::vector<std::string> plots_of(const StudyReport& r)
{
    std::vector<std::string> plots;
    // Decides from the report alone and does not look at the disk, unlike plots_drawn.
    for (const PlotKind* plot : plot_kinds())
        if (plot->drawn_for(r))
            plots.emplace_back(plot->name);
    return plots;
}

std::string plot_caption(const std::string& name, const StudyReport& r)
{
    // An unknown name yields an empty caption. The plot's own test is not repeated here, so the
    // name should come from plots_of or plots_drawn for the same report.
    const PlotKind* plot = find_plot(name);
    return plot != nullptr ? plot->caption(r) : std::string();
}

std::vector<std::string> plots_drawn(const std::filesystem::path& dir, const StudyReport& r)
{
    std::vector<std::string> drawn;
    // Going through plots_of keeps the display order, and leaves out an SVG in the folder that
    // does not belong to this report's plots.
    for (const std::string& plot : plots_of(r))
        if (std::filesystem::exists(dir / (plot + ".svg")))
            drawn.push_back(plot);
    return drawn;
}

std::string write_plots(const std::filesystem::path& dir, const StudyReport& r)
{
    const std::vector<std::string> plots = plots_of(r);
    // The names come from the same tables that find_plot searches, so the result needs no null
    // test. All scripts and data are written before draw_plots is called on them.
    for (const std::string& plot : plots)
        find_plot(plot)->write(dir, r);

    if (plots.empty())
        return "no plots: a limit state without a sample set has one Pf and beta, in summary.json";
    std::string drawn = draw_plots(dir, plots, r.folder);
    // The first word of draw_plots's message decides: a text that does not begin with "plots" is
    // passed on unchanged. Rewording that message therefore affects this test.
    if (!drawn.starts_with("plots"))
        return drawn;
    // The histogram's own test has already left it out in this case; the addition tells the user
    // why it is absent.
    if (r.sampled && r.histogram.centres.empty())
        drawn += "; no histogram: no result is finite";
    return drawn;
}

}  // namespace dur::host
