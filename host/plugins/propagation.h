// What follows depassivation: the corrosion rate integrated to a
// penetration of the bar (the loss of its radius, in µm), and the limit
// states read from that penetration. Each limit is reached once the
// penetration reaches a value that its inputs give in closed form, so the
// time to a limit is the initiation time plus the years the rate takes to
// get there. The inputs and the limits are tables, read by the study
// reader, the model, the reports and the reference alike.
#ifndef HOST_PLUGINS_PROPAGATION_H
#define HOST_PLUGINS_PROPAGATION_H

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace dur::host {

// How the penetration grows once corrosion has started.
enum class RateModel {
    constant,  // P = rate · tp
    decaying,  // the rate falls as tp^-0.29 after the first year
    own,       // P from a model of the user's own
};

enum class Limit { depassivation, cracking, crack_width, section_loss, flexure };

// The inputs the stages after depassivation read, in the order they join a
// study's layout.
enum class StageInput { rate, p0, bar, crack_slope, w_lim, pitting, loss_limit, n_bars, eff_depth, width, fy, fc, m_e };
inline constexpr std::size_t stage_input_count = 13;

// One value per stage input, in the enumeration's order.
using StageValues = std::array<double, stage_input_count>;

struct StageInputRow {
    StageInput input;
    const char* symbol;   // as [inputs] names it
    const char* meaning;
    const char* unit;
    double fallback;      // NaN: none is published, the study must give it
    const char* source;   // where the fallback comes from ("" for none)
    bool (*admissible)(double);  // what a sample may take
    const char* must_be;         // what an inadmissible value is told
    // What a study may give as a fixed value or as a distribution's median:
    // a bar of 0.012 mm is admissible to the arithmetic but a cover given
    // in metres by mistake; a load effect mostly below zero is never
    // reached. Null: the same as admissible.
    bool (*plausible)(double) = nullptr;
    const char* plausible_is = "";  // what an implausible value is told
};

std::span<const StageInputRow> stage_inputs();
const StageInputRow& stage_input(StageInput input);
const StageInputRow* find_stage_input(std::string_view symbol);

struct LimitKind {
    Limit limit;
    const char* key;      // as [propagation] limit names it
    const char* result;   // what a study's result then is: "time to cracking"
    const char* reached;  // what failure means, for reports: "the cover has cracked"
    const char* event;    // what Pf is the probability of: "cracking"
    std::span<const StageInput> reads;  // its inputs, besides the rate's
};

std::span<const LimitKind> limit_kinds();
const LimitKind* find_limit(std::string_view key);
const LimitKind& limit_kind(Limit limit);
// "\"depassivation\", \"cracking\", ..." for messages.
std::string_view limit_key_list();

struct RateKind {
    RateModel model;
    const char* key;  // as [propagation] rate names it; "" for an own model
    const char* text; // for reports
};
std::span<const RateKind> rate_kinds();
const RateKind* find_rate(std::string_view key);
const RateKind& rate_kind(RateModel model);

}  // namespace dur::host

#endif
