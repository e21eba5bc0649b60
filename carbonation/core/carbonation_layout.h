// The 14-position input vector shared by all four carbonation exports,
// written once: the plug-ins screen by it, durhost's catalogue, the
// benchmarks and the example host read it.
//
// Constant data only, initialised at compile time.
#ifndef CARBONATION_LAYOUT_H
#define CARBONATION_LAYOUT_H

#include <array>

#include "frame/input_table.h"

namespace dur::carbonation {

// 0-based indices into the host's vector (position = index + 1).
struct Input {
    enum : int { cover, t, co2, RH, c, w, a1, a2, a3, gc, g1, g2, g3, m, count };
};

// Positions 1 to 13 are screened and sanitised by every export, including
// the one it does not read (the cover in a depth, the time in an initiation
// time). The models fix no units for the cover and the time; these are the
// ones the worked example is read in. The reference values are that example.
inline constexpr std::array<InputRow, Input::count> layout = {{
    { 1, "cover", "concrete cover",                "m",     0.03,  InputRule::NonNegative},
    { 2, "t",     "time",                          "years", 50,    InputRule::NonNegative},
    { 3, "co2",   "CO2 content in the atmosphere", "% vol", 0.035, InputRule::NonNegative},
    { 4, "RH",    "relative humidity",             "%",     65,    InputRule::Percent    },
    { 5, "c",     "unit content of cement",        "kg/m3", 350,   InputRule::Positive   },
    { 6, "w",     "unit content of water",         "kg/m3", 175,   InputRule::NonNegative},
    { 7, "a1",    "unit content of aggr. I",       "kg/m3", 700,   InputRule::NonNegative},
    { 8, "a2",    "unit content of aggr. II",      "kg/m3", 500,   InputRule::NonNegative},
    { 9, "a3",    "unit content of aggr. III",     "kg/m3", 0,     InputRule::NonNegative},
    {10, "gc",    "spec. gravity of cement",       "kg/m3", 3150,  InputRule::Positive   },
    {11, "g1",    "spec. gravity of aggr. I",      "kg/m3", 2650,  InputRule::Positive   },
    {12, "g2",    "spec. gravity of aggr. II",     "kg/m3", 2650,  InputRule::Positive   },
    {13, "g3",    "spec. gravity of aggr. III",    "kg/m3", 2650,  InputRule::Positive   },
    {14, "m",     "",                              "-",     1,     InputRule::Unscreened },
}};
static_assert(positions_in_order(layout));

// One log per plug-in, shared by its two exports.
inline constexpr char model_a_log[] = "err_dorvela.txt";
inline constexpr char model_b_log[] = "err_dorvelb.txt";

inline constexpr std::array<int, 0> nothing_unread = {};
inline constexpr auto screened_inputs = screened_rows<screened_count(layout, nothing_unread)>(layout, nothing_unread);

}  // namespace dur::carbonation

#endif
