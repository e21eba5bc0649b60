// A plug-in's input layout, one row per position of the host's vector, and
// the rules that screening tests a row against.
//
// Each plug-in writes its layout once, as a constexpr table in its own
// folder; the exports' screening tables, durhost's catalogue, the benchmarks
// and the example host all read that one table.
#ifndef FRAME_INPUT_TABLE_H
#define FRAME_INPUT_TABLE_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace dur {

enum class InputRule {
    NonNegative,  // x >= 0
    Positive,     // x > 0
    Percent,      // 0 <= x <= 100
    Unscreened,   // read as given, never reported (the result factor)
};

// The plug-ins disagree on NaN: the chloride plug-in only reports values
// below its bounds and lets NaN through; the carbonation plug-ins report every
// value that fails the admissibility test, NaN included.
enum class NanPolicy {
    accept,
    report,
};

// One position of the input vector.
struct InputRow {
    int position;         // 1-based, as in every message
    const char* symbol;   // what hosts and study files call it
    const char* message;  // the name the error log quotes ("" when unscreened)
    const char* unit;
    double reference;     // the value in the model's worked example
    InputRule rule;
};

// One row of an export's screening table: the part of an InputRow that
// screening reads.
struct ScreenedInput {
    int position;
    const char* name;
    InputRule rule;
};

// True when row k of `layout` holds position k + 1: the enumerators that
// index the vector and the table's rows then agree.
template <std::size_t N>
constexpr bool positions_in_order(const std::array<InputRow, N>& layout) noexcept
{
    for (std::size_t k = 0; k < N; ++k)
        if (layout[k].position != static_cast<int>(k) + 1)
            return false;
    return true;
}

// How many rows of `layout` an export screens: every row with a rule, less
// the positions in `unread`.
template <std::size_t N>
constexpr std::size_t screened_count(const std::array<InputRow, N>& layout, std::span<const int> unread) noexcept
{
    std::size_t count = 0;
    for (const InputRow& row : layout)
        if (row.rule != InputRule::Unscreened && std::find(unread.begin(), unread.end(), row.position) == unread.end())
            ++count;
    return count;
}

// The screening table of an export, in the layout's order. `Count` is
// screened_count() of the same arguments.
template <std::size_t Count, std::size_t N>
constexpr std::array<ScreenedInput, Count> screened_rows(const std::array<InputRow, N>& layout,
                                                     std::span<const int> unread) noexcept
{
    std::array<ScreenedInput, Count> rows{};
    std::size_t k = 0;
    for (const InputRow& row : layout)
        if (row.rule != InputRule::Unscreened && std::find(unread.begin(), unread.end(), row.position) == unread.end()
            && k < Count)
            rows[k++] = {row.position, row.message, row.rule};
    return rows;
}

}  // namespace dur

#endif
