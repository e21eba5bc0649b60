/*
 * Gives each bound export a plain function pointer that still knows which export it stands for.
 * Each instance of the trampoline template is a separate function with its own slot in
 * bound_exports: it notes the inputs, calls the slot's export and ends the note. guarded_export
 * fills the next slot under a lock before handing out its trampoline, and a filled slot is never
 * changed or released.
 */
#include "plugins/guarded_export.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/crash_guard.h"

namespace dur::host {
namespace {

// A study binds one or two own exports; a few more trampolines than that
// cost nothing.
constexpr std::size_t trampolines = 8;

struct Bound {
    dur_export_fn export_fn = nullptr;
    int guard_index = -1;
};

std::array<Bound, trampolines> bound_exports;

template <std::size_t K>
double DUR_CALL trampoline(std::int32_t count, double* inputs)
{
    const Bound& bound = bound_exports[K];
    note_call(bound.guard_index, inputs);
    const double result = bound.export_fn(count, inputs);
    end_call();
    return result;
}

template <std::size_t... K>
constexpr std::array<dur_export_fn, sizeof...(K)> trampoline_table(std::index_sequence<K...>)
{
    return {&trampoline<K>...};
}

constexpr std::array<dur_export_fn, trampolines> trampoline_of = trampoline_table(std::make_index_sequence<trampolines>{});

}  // namespace

dur_export_fn guarded_export(dur_export_fn bound, const ExportInfo& info)
{
    static std::mutex mutex;
    static std::size_t used = 0;
    const std::lock_guard lock(mutex);
    // An export bound again gets its earlier trampoline, so repeated binds use up no slots; the
    // guard keeps the info of the first bind.
    for (std::size_t k = 0; k < used; ++k)
        if (bound_exports[k].export_fn == bound)
            return trampoline_of[k];
    if (used == trampolines)
        return bound;
    std::vector<std::string> symbols;
    for (const InputRow& row : info.layout)
        symbols.emplace_back(row.symbol);
    bound_exports[used] = {bound, guard_export(info.name, info.source != nullptr ? info.source : "", symbols)};
    return trampoline_of[used++];
}

}  // namespace dur::host
