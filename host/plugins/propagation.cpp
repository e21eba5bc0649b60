/*
 * Holds the constant tables behind the stages after depassivation: the inputs with their
 * admissible ranges, the limits with the inputs each one reads, and the rate models. Two kinds of
 * access share them: a lookup by enumerator indexes a table directly, so rows must stand in the
 * order of their enumeration, while a lookup by text scans the keys and gives a null pointer when
 * nothing matches. The spans, references and pointers handed out refer to static storage and stay
 * valid while the program runs.
 */
#include "plugins/propagation.h"

#include <cmath>
#include <limits>
#include <string>

namespace dur::host {
namespace {

// NaN compares unequal even to itself, so a missing fallback has to be tested with std::isnan, not
// with ==.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// These checks ask for what is allowed instead of what is forbidden: a comparison with NaN is
// false, so NaN is refused without a test of its own.
bool not_negative(double x) { return x >= 0.0; }
bool positive(double x) { return x > 0.0; }
bool at_least_one(double x) { return x >= 1.0; }
// The upper bound keeps sqrt(1 - loss_limit) real in penetration_at_limit: a share of 0.19 leaves
// 0.9 of the radius, a share of 1 leaves none.
bool share(double x) { return x > 0.0 && x <= 1.0; }
// Lets a moment of zero or below through, since a sample may take one: flexure_penetration answers
// a negative moment with +inf.
bool any_number(double x) { return !std::isnan(x); }
bool bar_in_mm(double x) { return x >= 1.0 && x <= 100.0; }

using enum StageInput;

// stage_input() uses the enumerator as the row index, so a row moved here without its enumerator
// would hand out another input's checks and texts. Rows that end after must_be leave plausible
// null.
const StageInputRow stage_table[] = {
    {rate,        "rate",        "corrosion rate",                       "µm/year", none, "",
     not_negative, "must not be negative"},
    {p0,          "p0",          "penetration that cracks the cover",    "µm",      none, "",
     positive, "must be greater than 0"},
    {bar,         "bar",         "bar diameter",                         "mm",      none, "",
     positive, "must be greater than 0",
     bar_in_mm, "must lie between 1 and 100 (the diameter in millimetres)"},
    {crack_slope, "crack_slope", "growth of crack width with penetration", "mm/µm", none, "",
     positive, "must be greater than 0"},
    {w_lim,       "w_lim",       "limiting crack width",                 "mm",      none, "",
     positive, "must be greater than 0"},
    // Uniform corrosion takes a pitting factor of 1 by its definition: the
    // deepest loss of radius is the mean one.
    {pitting,     "pitting",     "pitting factor",                       "-",       1.0,  "uniform corrosion",
     at_least_one, "must be at least 1 (1: uniform corrosion)"},
    {loss_limit,  "loss_limit",  "limiting share of a bar's area lost",  "-",       none, "",
     share, "must lie in (0, 1]"},
    {n_bars,      "n_bars",      "number of bars in the section",        "-",       none, "",
     positive, "must be greater than 0"},
    {eff_depth,   "eff_depth",   "effective depth of the section",       "mm",      none, "",
     positive, "must be greater than 0"},
    {width,       "width",       "width of the section",                 "mm",      none, "",
     positive, "must be greater than 0"},
    {fy,          "fy",          "yield strength of the steel",          "MPa",     none, "",
     positive, "must be greater than 0"},
    {fc,          "fc",          "compressive strength of the concrete", "MPa",     none, "",
     positive, "must be greater than 0"},
    {m_e,         "m_e",         "bending moment from the loads",        "kN·m",    none, "",
     any_number, "must be a number",
     positive, "must be greater than 0 (its magnitude: a load effect below zero is never reached)"},
};
// Compares the number of rows only; their order must be kept by hand.
static_assert(std::size(stage_table) == stage_input_count);

// The cracking penetration reads the bar too, unless p0 is given.
constexpr StageInput cracking_reads[] = {rate};
constexpr StageInput crack_width_reads[] = {rate, crack_slope, w_lim};
constexpr StageInput section_loss_reads[] = {rate, bar, pitting, loss_limit};
constexpr StageInput flexure_reads[] = {rate, bar, pitting, n_bars, eff_depth, width, fy, fc, m_e};

// Indexed by Limit in limit_kind(), so the order is that of the enumeration. The empty list for
// depassivation fits its penetration of 0, which needs no stage input.
const LimitKind limit_table[] = {
    {Limit::depassivation, "depassivation", "initiation time", "corrosion has started", "initiation", {}},
    {Limit::cracking, "cracking", "time to cracking", "the cover has cracked", "cracking", cracking_reads},
    {Limit::crack_width, "crack_width", "time to the limiting crack width",
     "a crack has reached the limiting width", "the limiting crack width", crack_width_reads},
    {Limit::section_loss, "section_loss", "time to the limiting section loss",
     "a bar has lost the limiting share of its area", "the limiting section loss", section_loss_reads},
    {Limit::flexure, "flexure", "time to flexural failure",
     "the residual moment capacity no longer exceeds the load effect", "flexural failure", flexure_reads},
};

const RateKind rate_table[] = {
    {RateModel::constant, "constant", "a constant rate"},
    {RateModel::decaying, "decaying", "a rate decaying after the first year"},
    {RateModel::own, "", "an own model of the penetration"},
};

// The separator depends on whether the text is still empty: the first key adds "depassivation" in
// quotes, the next a comma, a space and "cracking" in quotes.
std::string quoted_keys()
{
    std::string text;
    for (const LimitKind& kind : limit_table)
        text += (text.empty() ? "\"" : ", \"") + std::string(kind.key) + "\"";
    return text;
}

}  // namespace

std::span<const StageInputRow> stage_inputs() { return stage_table; }

const StageInputRow& stage_input(StageInput input) { return stage_table[static_cast<std::size_t>(input)]; }

const StageInputRow* find_stage_input(std::string_view symbol)
{
    for (const StageInputRow& row : stage_table)
        if (symbol == row.symbol)
            return &row;
    return nullptr;
}

std::span<const LimitKind> limit_kinds() { return limit_table; }

const LimitKind* find_limit(std::string_view key)
{
    for (const LimitKind& kind : limit_table)
        if (key == kind.key)
            return &kind;
    return nullptr;
}

const LimitKind& limit_kind(Limit limit) { return limit_table[static_cast<std::size_t>(limit)]; }

std::string_view limit_key_list()
{
    // Built on the first call and kept, because the returned view points into this string.
    static const std::string list = quoted_keys();
    return list;
}

std::span<const RateKind> rate_kinds() { return rate_table; }

const RateKind* find_rate(std::string_view key)
{
    // The row of the own model has an empty key; skipping it makes an empty text find nothing
    // instead of RateModel::own.
    for (const RateKind& kind : rate_table)
        if (*kind.key != '\0' && key == kind.key)
            return &kind;
    return nullptr;
}

const RateKind& rate_kind(RateModel model) { return rate_table[static_cast<std::size_t>(model)]; }

}  // namespace dur::host
