// What every gnuplot script of a study shares: its colours, its two
// terminals, and user text made safe inside a script or a data file.
#ifndef HOST_REPORT_GNUPLOT_SCRIPT_H
#define HOST_REPORT_GNUPLOT_SCRIPT_H

#include <filesystem>
#include <string>
#include <vector>

namespace dur::host {

// Colours that stay apart in grey scale: a dark blue and a light orange.
inline constexpr const char* dark_colour = "#1f3b73";
inline constexpr const char* light_colour = "#f0a04b";

inline constexpr const char* svg_terminal =
    "set encoding utf8\nset terminal svg size 900,560 dynamic background rgb 'white' font 'sans,13'\n";
inline constexpr const char* png_terminal =
    "set terminal pngcairo size 1350,840 background rgb 'white' font 'sans,13'\n";

// Ends a script: the SVG is drawn, then the same plot again as PNG.
std::string both_images(const std::string& name);

// A text in a gnuplot script, inert: a single-quoted string, its quotes
// doubled and its line breaks made spaces, so that no user's text (an own
// model's export, a currency, an alternative's or a network's name) ends
// the string or has a backquoted command run. Every user string a plot
// script holds goes through it.
std::string gnuplot_string(const std::string& text);

// A label in a data file that gnuplot reads by columns: as it is where it
// is one word, else in double quotes (which such a label cannot contain).
std::string data_label(const std::string& label);

// Draws NAME.gp into NAME.svg and NAME.png for each of `plots` in `dir`,
// each image checked whole before it takes its name. Returns what the user
// should be told: "plots (SVG and PNG): FILES" with the files under
// `shown`, or, where gnuplot is missing, where the scripts are and how to
// draw them. Throws RunError when gnuplot fails.
std::string draw_plots(const std::filesystem::path& dir, const std::vector<std::string>& plots,
                       const std::filesystem::path& shown);

}  // namespace dur::host

#endif
