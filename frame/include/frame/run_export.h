// The five steps that every export runs, in their order: screen, sanitise
// (carbonation only), log, evaluate, return.
//
// Almost every call a host makes is admissible and comes from a host that
// keeps the default floating-point controls. That call reads the controls,
// runs one quick test over the vector, unrolled at compile time, and goes
// straight into the model. Anything else takes the out-of-line path: the
// full guard, the exact test of every row, and for a vector with something
// to report the report, the sanitising and the append to the log. The quick
// test never passes a vector that the exact test would report.
#ifndef FRAME_RUN_EXPORT_H
#define FRAME_RUN_EXPORT_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "frame/append_error_log.h"
#include "frame/fp_environment.h"
#include "frame/input_table.h"
#include "frame/screen_inputs.h"

namespace dur {

// What an export declares about itself; the model is passed separately.
struct ExportContract {
    std::span<const ScreenedInput> inputs;
    NanPolicy nan;
    bool sanitises;
    const char* log_name;
    LogSharing sharing;
};

using ModelFn = double (*)(const double* inputs) noexcept;

// Screens, sanitises if the export does, and appends the report: the path of
// a vector that breaks a rule.
void report_inadmissible(const ExportContract& contract, double* inputs) noexcept;

namespace detail {

template <const ExportContract& contract, std::size_t... row>
inline bool any_row_breaks(const double* inputs, std::index_sequence<row...>) noexcept
{
    // Bitwise or: every row is tested, without a branch per row.
    return (static_cast<unsigned>(
                breaks_rule(inputs[contract.inputs[row].position - 1], contract.inputs[row].rule, contract.nan)) |
            ...) != 0;
}

// A table of NonNegative rows that lets NaN through can only be broken by a
// value whose sign bit is set. One OR over the bit patterns rules that out
// for nearly every vector; -0.0 and -NaN, which also carry the sign, go on
// to the exact comparisons.
template <const ExportContract& contract>
constexpr bool sign_bit_decides() noexcept
{
    if (contract.nan != NanPolicy::accept)
        return false;
    for (const ScreenedInput& row : contract.inputs)
        if (row.rule != InputRule::NonNegative)
            return false;
    return true;
}

template <const ExportContract& contract, std::size_t... row>
inline bool any_sign_bit(const double* inputs, std::index_sequence<row...>) noexcept
{
    return ((std::bit_cast<std::uint64_t>(inputs[contract.inputs[row].position - 1])) | ...) >> 63;
}

#if defined(__SSE2__)

// The rows as ranges of bit patterns, read as unsigned integers: x >= 0 is
// the patterns 0 to +inf, x > 0 the patterns 1 to +inf, 0 <= x <= 100 the
// patterns 0 to that of 100. A pattern u lies in [low, high] when v = u - low
// has its top bit clear and v + (2^63 - 1 - (high - low)) too: integer
// arithmetic, so NaN falls outside whatever the controls. -0.0, whose pattern
// is the top bit alone, falls outside every range and goes on to the exact
// test. Positions the table does not screen are masked out.
template <const ExportContract& contract>
struct ScreenRanges {
    static constexpr std::size_t count = []() {
        int last = 0;
        for (const ScreenedInput& row : contract.inputs)
            last = row.position > last ? row.position : last;
        return static_cast<std::size_t>(last);
    }();
    static constexpr std::size_t padded = count + count % 2;

    struct Tables {
        alignas(16) std::uint64_t low[padded];
        alignas(16) std::uint64_t headroom[padded];  // 2^63 - 1 - (high - low)
        alignas(16) std::uint64_t screened[padded];  // all ones where screened
    };
    static constexpr Tables tables = []() {
        constexpr std::uint64_t top = std::uint64_t{1} << 63;
        constexpr std::uint64_t infinity = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
        constexpr std::uint64_t hundred = std::bit_cast<std::uint64_t>(100.0);
        Tables t{};
        for (const ScreenedInput& row : contract.inputs) {
            const auto p = static_cast<std::size_t>(row.position - 1);
            const bool positive = row.rule == InputRule::Positive;
            const std::uint64_t high = row.rule == InputRule::Percent ? hundred : infinity;
            t.low[p] = positive ? 1 : 0;
            t.headroom[p] = top - 1 - (high - t.low[p]);
            t.screened[p] = row.rule == InputRule::Unscreened ? 0 : ~std::uint64_t{0};
        }
        return t;
    }();
};

// Whether any screened position may lie outside its range: the carbonation
// policy, NaN reported, without a branch per row.
template <const ExportContract& contract>
inline bool any_range_left(const double* inputs) noexcept
{
    using R = ScreenRanges<contract>;
    __m128i outside = _mm_setzero_si128();
    const auto pair = [&](std::size_t p, __m128i u) {
        const auto* low = reinterpret_cast<const __m128i*>(R::tables.low + p);
        const auto* headroom = reinterpret_cast<const __m128i*>(R::tables.headroom + p);
        const auto* screened = reinterpret_cast<const __m128i*>(R::tables.screened + p);
        const __m128i v = _mm_sub_epi64(u, _mm_load_si128(low));
        const __m128i w = _mm_or_si128(v, _mm_add_epi64(v, _mm_load_si128(headroom)));
        outside = _mm_or_si128(outside, _mm_and_si128(w, _mm_load_si128(screened)));
    };
    [&]<std::size_t... k>(std::index_sequence<k...>) {
        (pair(2 * k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs + 2 * k))), ...);
    }(std::make_index_sequence<R::count / 2>{});
    // An odd last position is read alone; the lane past it is not screened.
    if constexpr (R::count % 2 == 1)
        pair(R::count - 1, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(inputs + R::count - 1)));
    return _mm_movemask_pd(_mm_castsi128_pd(outside)) != 0;
}

#endif

// A quick test that lets through only vectors that break no rule. It may
// send an admissible vector on to the exact test (a -0.0, or for the chloride
// plug-in a NaN with its sign set), never the other way. It is integer
// arithmetic on the bit patterns, so it runs before the controls are known:
// it can neither trap nor see a flushed subnormal. Where there is no such
// test, every call goes on to the exact one.
template <const ExportContract& contract>
inline bool may_break_a_rule(const double* inputs) noexcept
{
    if constexpr (sign_bit_decides<contract>())
        return any_sign_bit<contract>(inputs, std::make_index_sequence<contract.inputs.size()>{});
#if defined(__SSE2__)
    else if constexpr (contract.nan == NanPolicy::report)
        return any_range_left<contract>(inputs);
#endif
    else
        return true;
}

// Every call but the common one: the host's controls are not the defaults,
// or the vector may break a rule. Out of line, so that the common path keeps
// no stack frame of its own.
template <const ExportContract& contract, ModelFn model>
__attribute__((noinline)) double run_guarded(double* inputs) noexcept
{
    DefaultFpEnvironment fp;
    if (any_row_breaks<contract>(inputs, std::make_index_sequence<contract.inputs.size()>{}))
        report_inadmissible(contract, inputs);
    double result = model(inputs);
    DefaultFpEnvironment::settle(result);
    return result;
}

}  // namespace detail

template <const ExportContract& contract, ModelFn model>
inline double run_export(double* inputs) noexcept
{
    // A null vector breaks the host's side of the contract; answer without
    // touching anything rather than crash the host.
    if (inputs == nullptr)
        return std::numeric_limits<double>::quiet_NaN();

    // The common call: a vector that breaks no rule from a host with the
    // default controls. There is nothing to install, report or restore, so
    // the model runs straight away.
    if (!detail::may_break_a_rule<contract>(inputs) && DefaultFpEnvironment::host_is_default()) [[likely]]
        return model(inputs);
    return detail::run_guarded<contract, model>(inputs);
}

}  // namespace dur

#endif
