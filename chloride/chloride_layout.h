// The chloride plug-in's 16-position input vector, written once: the plug-in
// screens by it, durhost's catalogue, the benchmarks and the example host
// read it.
//
// Everything here is constant data, initialised at compile time: loading the
// plug-in runs no code.
#ifndef CHLORIDE_LAYOUT_H
#define CHLORIDE_LAYOUT_H

#include <array>

#include "frame/input_table.h"

namespace dur::chloride {

// 0-based indices into the host's vector (position = index + 1).
struct Input {
    enum : int { cover, t, cs, csat, cth, D0, w, c, a1, a2, a3, sc, s1, s2, s3, m, count };
};

// Message names as the logs have always spelled them ("chlor.", "treshold").
// The reference values are those of the worked example: an evaluation with
// no inputs given reproduces its published depth and time.
inline constexpr std::array<InputRow, Input::count> layout = {{
    { 1, "cover", "concrete cover",                              "mm",    30,      InputRule::NonNegative},
    { 2, "t",     "time of exposure",                            "years", 50,      InputRule::NonNegative},
    { 3, "cs",    "concentration of chlor. on nearest surface",  "conc.", 3,       InputRule::NonNegative},
    { 4, "csat",  "saturation concentration in solid",           "conc.", 10,      InputRule::NonNegative},
    { 5, "cth",   "treshold concentration of Cl- in liquid",     "conc.", 0.6,     InputRule::NonNegative},
    { 6, "D0",    "diffusion coefficient in infinite solution",  "m2/s",  2.03e-9, InputRule::NonNegative},
    { 7, "w",     "unit content of water",                       "kg/m3", 175,     InputRule::NonNegative},
    { 8, "c",     "unit content of cement",                      "kg/m3", 350,     InputRule::NonNegative},
    { 9, "a1",    "unit content of aggr. I",                     "kg/m3", 600,     InputRule::NonNegative},
    {10, "a2",    "unit content of aggr. II",                    "kg/m3", 650,     InputRule::NonNegative},
    {11, "a3",    "unit content of aggr. III",                   "kg/m3", 650,     InputRule::NonNegative},
    {12, "sc",    "specific gravity of cement",                  "kg/m3", 3150,    InputRule::NonNegative},
    {13, "s1",    "specific gravity of aggr. I",                 "kg/m3", 2600,    InputRule::NonNegative},
    {14, "s2",    "specific gravity of aggr. II",                "kg/m3", 2650,    InputRule::NonNegative},
    {15, "s3",    "specific gravity of aggr. III",               "kg/m3", 2700,    InputRule::NonNegative},
    {16, "m",     "",                                            "-",     1,       InputRule::Unscreened },
}};
static_assert(positions_in_order(layout));

// Each export keeps a log of its own.
inline constexpr char depth_log[] = "err_mirkast_xCl.txt";
inline constexpr char initiation_time_log[] = "err_mirkast_ti.txt";

// The depth reads neither the cover nor the threshold; the initiation time
// does not read the time of exposure. Neither is screened there.
inline constexpr std::array<int, 2> depth_unread = {Input::cover + 1, Input::cth + 1};
inline constexpr std::array<int, 1> initiation_time_unread = {Input::t + 1};

inline constexpr auto depth_inputs = screened_rows<screened_count(layout, depth_unread)>(layout, depth_unread);
inline constexpr auto initiation_time_inputs =
    screened_rows<screened_count(layout, initiation_time_unread)>(layout, initiation_time_unread);

}  // namespace dur::chloride

#endif
