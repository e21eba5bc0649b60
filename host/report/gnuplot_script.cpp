#include "report/gnuplot_script.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/run_program.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// The gnuplot processes a study's plots are shared among.
constexpr std::size_t plotting_processes = 2;

// A file that cannot be opened reads as empty, which both checks below count as incomplete.
std::string whole_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A gnuplot SVG that was cut short (a full disk) lacks its closing tag.
bool svg_complete(const std::filesystem::path& file)
{
    const std::string text = whole_file(file);
    const std::string_view closing = "</svg>";
    // Blanks after the closing tag are allowed. The size test comes before the subtraction, which
    // would wrap round for a text shorter than the tag.
    const auto end = text.find_last_not_of(" \t\r\n");
    return end != std::string::npos && end + 1 >= closing.size() &&
           text.compare(end + 1 - closing.size(), closing.size(), closing) == 0;
}

// A PNG ends with its IEND chunk: length 0, the type, and its CRC.
bool png_complete(const std::filesystem::path& file)
{
    const std::string text = whole_file(file);
    // The view's length is found from the terminating zero, so the chunk's length field, which
    // consists of zero bytes, cannot be part of this literal.
    const std::string_view iend = "IEND\xae\x42\x60\x82";
    return text.starts_with("\x89PNG") && text.ends_with(iend);
}

}  // namespace

std::string draw_plots(const std::filesystem::path& dir, const std::vector<std::string>& plots,
                       const std::filesystem::path& shown)
{
    std::string draw_line;
    for (const std::string& plot : plots)
        draw_line += " " + plot + ".gp";
    // A missing gnuplot is reported, not thrown. For the plots cost and cost_total the advice ends
    // in "gnuplot cost.gp cost_total.gp".
    if (!on_path("gnuplot"))
        return "gnuplot not found: the plot data and scripts are in " + shown.string() +
               "; draw them there with: gnuplot" + draw_line;
    // Two gnuplots at once, each drawing every other plot: a study's plots
    // take half the time on two cores.
    const std::size_t processes = std::min<std::size_t>(plotting_processes, plots.size());
    // One slot per process, made beforehand: each thread writes only to its own runs[p], so no
    // lock is needed.
    std::vector<ProgramRun> runs(processes);
    {
        // The threads join when this vector is destroyed at the end of the block; runs may be read
        // only after that.
        std::vector<std::jthread> drawing;
        for (std::size_t p = 0; p < processes; ++p)
            drawing.emplace_back([&, p] {
                std::vector<std::string> argv = {"gnuplot"};
                // With five plots and two processes, the first takes plots 0, 2 and 4 and the
                // second 1 and 3.
                for (std::size_t k = p; k < plots.size(); k += processes)
                    argv.push_back(plots[k] + ".gp");
                runs[p] = run_program(argv, dir);
            });
    }
    // Both runs are checked before anything is renamed, so a failed gnuplot replaces no earlier
    // image.
    for (const ProgramRun& run : runs)
        if (!run.started || run.exit_status != 0)
            throw RunError("gnuplot could not draw the plots" +
                           (run.errors.empty() ? std::string() : ":\n" + run.errors));
    JoinedNames drawn;
    for (const std::string& plot : plots) {
        for (const char* type : {"svg", "png"}) {
            const std::string image = plot + "." + type;
            const std::filesystem::path partial = dir / (image + ".partial");
            const bool complete = std::string_view(type) == "svg" ? svg_complete(partial) : png_complete(partial);
            if (!complete)
                throw RunError("gnuplot left " + image + " incomplete" +
                               (no_space_left(dir) ? ": No space left on device" : ""));
            std::error_code ec;
            std::filesystem::rename(partial, dir / image, ec);
            if (ec)
                throw RunError("cannot write " + image + " in " + dir.string() + ": " + ec.message());
        }
        drawn.add((shown / (plot + ".svg")).string());
    }
    return "plots (SVG and PNG): " + drawn.text();
}


// Closing the output finishes the SVG before the terminal changes; replot then repeats the
// script's last plot on the new one.
std::string both_images(const std::string& name)
{
    return "unset output\n" + std::string(png_terminal) + "set output '" + name + ".png.partial'\nreplot\nunset output\n";
}

std::string gnuplot_string(const std::string& text)
{
    // Single quotes: gnuplot substitutes backquoted commands inside double
    // quotes, never inside single ones, where only a doubled quote stands
    // for itself and a backslash is a backslash.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "''";
        else if (c == '\n' || c == '\r')
            quoted += ' ';
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string data_label(const std::string& label)
{
    // An empty label is quoted as well; left bare, it would vanish and the columns after it would
    // move left.
    const bool word = !label.empty() && label.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                "0123456789_.-+") == std::string::npos;
    if (word)
        return label;
    std::string quoted = "\"";
    for (const char c : label)
        quoted += c == '"' ? '\'' : c == '\n' || c == '\r' ? ' ' : c;
    return quoted + "\"";
}

}  // namespace dur::host
