/*
 * Writes a study's results into a directory: a JSON summary, the curve and the samples as CSV, and
 * data and scripts for three plots, which gnuplot draws if it is found. Most files are built in
 * memory and handed over whole at the end; the samples are streamed row by row. The plot of beta
 * reads curve.csv, so write_curve_csv has to run on the same directory before write_plots.
 * Sensitivities and sample columns carry no names of their own: they are matched to the study's
 * random inputs by index and must keep that order.
 */
#include "study_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <sstream>

#include <unistd.h>

#include "atomic_file.h"
#include "host_error.h"

namespace dur::host {
namespace {

// A JSON number; JSON has no NaN or infinity, so those are null.
std::string json_number(double v)
{
    if (!std::isfinite(v))
        return "null";
    // Ten significant digits keep the file readable: 0.1 stays 0.1 and a third becomes
    // 0.3333333333. The longest result, such as -1.234567891e-308, has 17 characters, well within
    // the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Quotes and backslashes get a backslash before them, so a"b is written as "a\"b". Working byte by
// byte does not disturb UTF-8, because no byte of a multi-byte character equals either of the two.
std::string json_string(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Unlike json_number this keeps NaN and the two infinities apart, so a beta that is null in the
// summary can still be read as inf or -inf in the curve.
std::string csv_number(double v)
{
    // NaN is written by hand because printf may give it a sign, as in -nan, depending on the
    // platform.
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Every method other than Latin hypercube is reported as "mc", so a further method needs its own
// case here.
const char* method_name(SamplingMethod m) { return m == SamplingMethod::latin_hypercube ? "lhs" : "mc"; }

// Looks for the program as a shell would, directory by directory, without starting anything.
bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    // PATH may be unset, and a stream must not be built from a null pointer.
    if (path == nullptr)
        return false;
    std::stringstream dirs(path);
    std::string dir;
    // An empty entry, as between the colons of /usr/bin::/bin, is skipped; it would otherwise turn
    // into a path at the root.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

}  // namespace

// The report's study and that study's export_info must not be null. Nothing is written before the
// last statement, so an exception on the way leaves an earlier summary.json as it was.
void write_summary_json(const std::filesystem::path& dir, const StudyReport& r)
{
    const Study& study = *r.study;
    const ExportInfo& info = *study.export_info;
    std::ostringstream j;
    j << "{\n  \"study\": {\n";
    j << "    \"file\": " << json_string(study.file.string()) << ",\n";
    j << "    \"export\": " << json_string(info.name) << ",\n";
    j << "    \"result\": " << json_string(info.kind == ResultKind::depth ? "depth" : "initiation time") << ",\n";
    j << "    \"samples\": " << study.samples << ",\n";
    j << "    \"method\": " << json_string(method_name(study.method)) << ",\n";
    j << "    \"seed\": " << study.seed << ",\n";
    j << "    \"target_beta\": " << json_number(study.target_beta) << ",\n";
    j << "    \"time\": {\"start\": " << json_number(study.time.start) << ", \"end\": " << json_number(study.time.end)
      << ", \"step\": " << json_number(study.time.step) << "},\n";
    j << "    \"inputs\": {\n";
    // The index p serves both the layout and the vector of fixed values, which therefore must have
    // the same order and at least the same length.
    for (std::size_t p = 0; p < info.layout.size(); ++p) {
        const InputRow& row = info.layout[p];
        j << "      " << json_string(row.symbol) << ": ";
        // Inputs are matched by position; one that is not among the random inputs is deterministic
        // and is written as a plain number instead of an object.
        const auto random = std::find_if(study.random.begin(), study.random.end(),
                                         [&](const RandomInput& ri) { return ri.row.position == row.position; });
        if (random == study.random.end()) {
            j << json_number(study.fixed[p]);
        } else {
            j << "{\"dist\": " << json_string(random->distribution.kind());
            for (const auto& [name, value] : random->distribution.parameters())
                j << ", " << json_string(name) << ": " << json_number(value);
            j << "}";
        }
        // JSON allows no comma after the last entry. Writing p + 1 < size avoids size - 1, which
        // would wrap around for an empty list.
        j << (p + 1 < info.layout.size() ? ",\n" : "\n");
    }
    j << "    },\n    \"correlations\": [";
    // A correlation stores indices into the random inputs, not layout positions, so the symbols
    // are looked up there.
    for (std::size_t c = 0; c < study.correlations.size(); ++c)
        j << (c ? ", " : "") << "{\"inputs\": [" << json_string(study.random[study.correlations[c].first].row.symbol)
          << ", " << json_string(study.random[study.correlations[c].second].row.symbol)
          << "], \"rank\": " << json_number(study.correlations[c].rank) << "}";
    j << "],\n    \"threads\": " << r.threads << "\n  },\n";

    j << "  \"result\": {\"unit\": " << json_string(info.unit) << ", \"mean\": " << json_number(r.result.mean)
      << ", \"sd\": " << json_number(r.result.sd) << ", \"q05\": " << json_number(r.result.q05)
      << ", \"q50\": " << json_number(r.result.q50) << ", \"q95\": " << json_number(r.result.q95)
      << ", \"count\": " << r.result.count << "},\n";

    j << "  \"curve\": [\n";
    for (std::size_t k = 0; k < r.curve.size(); ++k) {
        const CurvePoint& c = r.curve[k];
        j << "    {\"t_years\": " << json_number(c.t) << ", \"Pf\": " << json_number(c.pf)
          << ", \"beta\": " << json_number(c.beta) << ", \"Pf_low\": " << json_number(c.pf_low)
          << ", \"Pf_high\": " << json_number(c.pf_high) << ", \"Pf_cov\": " << json_number(c.cov)
          << ", \"valid_samples\": " << c.valid << "}" << (k + 1 < r.curve.size() ? ",\n" : "\n");
    }
    j << "  ],\n";
    // Without a crossing the key is still written, as null, so a reader always finds it.
    j << "  \"first_time_below_target\": "
      << (r.first_below_target ? json_number(*r.first_below_target) : std::string("null")) << ",\n";
    j << "  \"sensitivity\": {";
    for (std::size_t s = 0; s < r.sensitivity.size(); ++s)
        j << (s ? ", " : "") << json_string(study.random[s].row.symbol) << ": " << json_number(r.sensitivity[s]);
    j << "},\n";
    j << "  \"calls\": {\"evaluations\": " << r.calls << ", \"reporting_calls\": " << r.reporting_calls
      << ", \"nan_results\": " << r.nan_results << ", \"logs\": [";
    for (std::size_t l = 0; l < r.logs.size(); ++l)
        j << (l ? ", " : "") << json_string(r.logs[l]);
    j << "]},\n";
    j << "  \"elapsed_seconds\": " << json_number(r.elapsed_seconds) << "\n}\n";
    write_file_atomically(dir / "summary.json", j.str());
}

// beta.gp picks these columns by number: 3 for beta, 2 for Pf, 4 and 5 for the band. Changing
// their order here means changing the script too.
void write_curve_csv(const std::filesystem::path& dir, const StudyReport& r)
{
    std::ostringstream out;
    out << "t_years,Pf,beta,Pf_low,Pf_high\n";
    for (const CurvePoint& c : r.curve)
        out << csv_number(c.t) << ',' << csv_number(c.pf) << ',' << csv_number(c.beta) << ','
            << csv_number(c.pf_low) << ',' << csv_number(c.pf_high) << '\n';
    write_file_atomically(dir / "curve.csv", out.str());
}

// Each column and the result must hold at least samples.count values, and the columns must follow
// the study's random inputs for the header to fit. Rows go straight to the stream, so memory does
// not grow with their number.
void write_samples_csv(const std::filesystem::path& dir, const Study& study, const SampleSet& samples,
                       const std::vector<double>& result)
{
    AtomicFile file(dir / "samples.csv");
    std::ofstream& out = file.stream();
    for (const RandomInput& ri : study.random)
        out << ri.row.symbol << ',';
    out << "result\n";
    char text[32];
    for (std::size_t i = 0; i < samples.count; ++i) {
        for (const std::vector<double>& column : samples.columns) {
            // Seventeen significant digits let a double be read back exactly. The longest takes 24
            // characters, which with the comma and the terminator still fits the buffer.
            std::snprintf(text, sizeof text, "%.17g,", column[i]);
            out << text;
        }
        std::snprintf(text, sizeof text, "%.17g\n", result[i]);
        out << text;
    }
    // Reached only once every row has been handed to the stream; an exception before this skips
    // the commit.
    file.commit();
}

// The results must be in ascending order, as both the search for the finite part and the quantiles
// rely on it. All data and scripts are written before gnuplot is looked for, so they can be drawn
// by hand later. The returned text is a message for the user: the plots drawn, or why there are
// none.
std::string write_plots(const std::filesystem::path& dir, const StudyReport& r, const std::vector<double>& sorted)
{
    const Study& study = *r.study;
    const ExportInfo& info = *study.export_info;

    // Histogram of the finite results, 50 bins between the 0.5 % and 99.5 %
    // quantiles so that a few extreme values do not flatten it.
    // The infinities stand at the two ends of the sorted results.
    const auto first = std::find_if(sorted.begin(), sorted.end(), [](double x) { return std::isfinite(x); });
    // base() of the reverse search points one past the last finite value: for -inf, 1, 2, inf the
    // span holds 1 and 2.
    const auto last = std::find_if(sorted.rbegin(), sorted.rend(), [](double x) { return std::isfinite(x); }).base();
    // With no finite value first is the end and last the beginning; the test turns that reversed
    // range into an empty span.
    const std::span<const double> finite(first, first < last ? last : first);
    std::ostringstream hist;
    hist << "# bin_centre count\n";
    if (!finite.empty()) {
        // The division is integral: of 1000 values, 5 are left out at each end (indices 5 and 994
        // are the limits), and below 200 values none are.
        const double lo = finite[finite.size() / 200];
        const double hi = finite[finite.size() - 1 - finite.size() / 200];
        const int bins = 50;
        // If all kept values are equal the width would be 0 and the bin index undefined; a width
        // of 1 puts them all in the first bin.
        const double width = hi > lo ? (hi - lo) / bins : 1.0;
        std::vector<std::uint64_t> counts(bins, 0);
        // A value equal to hi falls on index 50, one past the last bin, so the minimum moves it
        // into bin 49.
        for (double x : finite)
            if (x >= lo && x <= hi)
                ++counts[static_cast<std::size_t>(std::min<double>(bins - 1, std::floor((x - lo) / width)))];
        for (int b = 0; b < bins; ++b)
            hist << lo + (b + 0.5) * width << ' ' << counts[static_cast<std::size_t>(b)] << '\n';
    }
    write_file_atomically(dir / "histogram.dat", hist.str());

    std::ostringstream sens;
    sens << "# input rank_correlation\n";
    for (std::size_t s = 0; s < r.sensitivity.size(); ++s)
        sens << study.random[s].row.symbol << ' ' << csv_number(r.sensitivity[s]) << '\n';
    write_file_atomically(dir / "sensitivity.dat", sens.str());

    const std::string crossing = r.first_below_target ? csv_number(*r.first_below_target) : "";
    std::ostringstream beta;
    // The script draws to a .partial name, which is renamed only after gnuplot has succeeded. Here
    // noenhanced keeps an underscore in the export's name from being drawn as a subscript.
    beta << "# beta(t) and Pf(t); draw with: gnuplot beta.gp\n"
         << "set encoding utf8\nset terminal svg size 900,560 dynamic background rgb 'white'\n"
         << "set output 'beta.svg.partial'\n"
         << "set datafile separator ','\n"
         << "set title \"" << info.name << ": reliability index and probability of initiation\" noenhanced\n"
         << "set xlabel 'time (years)'\nset ylabel 'reliability index β'\n"
         << "set y2label 'P_f'\nset y2tics\nset ytics nomirror\nset grid\nset key top right\n"
         << "set yrange [-1:5]\nset y2range [0:1]\n"
         << "set arrow from graph 0, first " << study.target_beta << " to graph 1, first " << study.target_beta
         << " nohead dt 2 lc rgb 'red'\n"
         << "set label 'target β = " << study.target_beta << "' at graph 0.02, first "
         << study.target_beta + 0.15 << " tc rgb 'red'\n";
    if (!crossing.empty())
        beta << "set arrow from " << crossing << ", graph 0 to " << crossing << ", graph 1 nohead dt 3 lc rgb 'black'\n"
             << "set label 'crossing at " << crossing << " years' at " << crossing << ", graph 0.92 offset 1,0\n";
    // every ::1 starts at the second row, past the header. Beta uses the left axis, Pf and its
    // band the right one from 0 to 1.
    beta << "plot 'curve.csv' every ::1 using 1:3 with lines lw 2 lc rgb 'navy' title 'β(t)', \\\n"
         << "     '' every ::1 using 1:2 axes x1y2 with lines lw 2 lc rgb 'dark-orange' title 'P_f(t)', \\\n"
         << "     '' every ::1 using 1:4:5 axes x1y2 with filledcurves fs transparent solid 0.2 lc rgb 'dark-orange' "
            "title '95 % band'\n";
    write_file_atomically(dir / "beta.gp", beta.str());

    std::ostringstream h;
    // The three scripts run in one gnuplot session, so reset clears the axes, arrows and labels
    // that beta.gp set; the separator, terminal and output are set anew.
    h << "# histogram of the result; draw with: gnuplot histogram.gp\n"
      << "reset\nset datafile separator whitespace\n"
      << "set encoding utf8\nset terminal svg size 900,560 dynamic background rgb 'white'\n"
      << "set output 'histogram.svg.partial'\n"
      << "set title \"" << info.name << ": distribution of the "
      << (info.kind == ResultKind::depth ? "depth at the last time" : "initiation time") << "\" noenhanced\n"
      << "set xlabel '" << (info.kind == ResultKind::depth ? "depth" : "initiation time") << " (" << info.unit
      << ")'\nset ylabel 'samples'\nset style fill solid 0.6\nset boxwidth 0.95 relative\nset grid\n";
    if (info.kind == ResultKind::depth) {
        // Layout positions count from 1, the vector from 0.
        const double cover = study.fixed[static_cast<std::size_t>(info.cover_position - 1)];
        const auto random_cover = std::find_if(study.random.begin(), study.random.end(), [&](const RandomInput& ri) {
            return ri.row.position == info.cover_position;
        });
        // A random cover has no single value, so the line stands at its median and the label says
        // so.
        const double shown = random_cover == study.random.end()
                                 ? cover
                                 : random_cover->distribution.quantile(0.5);
        h << "set arrow from " << shown << ", graph 0 to " << shown << ", graph 1 nohead lw 2 lc rgb 'red'\n"
          << "set label '" << (random_cover == study.random.end() ? "cover" : "median cover") << "' at " << shown
          << ", graph 0.95 offset 1,0 tc rgb 'red'\n";
    }
    h << "plot 'histogram.dat' using 1:2 with boxes lc rgb 'steelblue' notitle\n";
    write_file_atomically(dir / "histogram.gp", h.str());

    std::ostringstream s;
    // Column 0 is gnuplot's row number, which spaces the bars at 0, 1, 2, while column 1 supplies
    // the symbols as tick labels.
    s << "# rank-correlation sensitivity; draw with: gnuplot sensitivity.gp\n"
      << "reset\nset datafile separator whitespace\n"
      << "set encoding utf8\nset terminal svg size 900,560 dynamic background rgb 'white'\n"
      << "set output 'sensitivity.svg.partial'\n"
      << "set title \"" << info.name << ": rank correlation of each random input with the result\" noenhanced\n"
      << "set ylabel 'Spearman rank correlation'\nset yrange [-1:1]\nset style fill solid 0.7\n"
      << "set boxwidth 0.6\nset grid ytics\nset xzeroaxis\n"
      << "plot 'sensitivity.dat' using 0:2:xtic(1) with boxes lc rgb 'seagreen' notitle\n";
    write_file_atomically(dir / "sensitivity.gp", s.str());

    if (!on_path("gnuplot"))
        return "gnuplot not found: the plot data and scripts are in " + dir.string() +
               "; draw them with: cd " + dir.string() + " && gnuplot beta.gp histogram.gp sensitivity.gp";
    // One gnuplot for the three plots: it starts once.
    const std::string command =
        "cd '" + dir.string() + "' && gnuplot beta.gp histogram.gp sensitivity.gp 2>/dev/null";
    // The scripts name their files relative to the directory, hence the cd before them. The call
    // waits for gnuplot to end, and a failed cd also gives a status other than 0.
    const int status = std::system(command.c_str());
    std::string drawn;
    for (const char* plot : {"beta", "histogram", "sensitivity"}) {
        const std::filesystem::path partial = dir / (std::string(plot) + ".svg.partial");
        // One status covers all three scripts, so if any fails no plot is renamed, not even one
        // already finished; an .svg from an earlier run then stays.
        if (status == 0 && std::filesystem::exists(partial)) {
            std::filesystem::rename(partial, dir / (std::string(plot) + ".svg"));
            drawn += (drawn.empty() ? "" : ", ") + (dir / (std::string(plot) + ".svg")).string();
        } else {
            // The overload with an error code does not throw, so a partial file that cannot be
            // removed does not hide the message below.
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
        }
    }
    return drawn.empty() ? "gnuplot failed; the plot scripts are in " + dir.string() : "plots: " + drawn;
}

}  // namespace dur::host
