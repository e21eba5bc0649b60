// What durhost knows about the plug-ins it drives: each export, its plug-in,
// what it returns, its log, and the layout of its input vector. The layouts
// and log names are the plug-ins' own tables, not copies.
#ifndef HOST_PLUGINS_CATALOGUE_H
#define HOST_PLUGINS_CATALOGUE_H

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/input_table.h"

namespace dur::host {

enum class ResultKind {
    depth,            // how far the agent has advanced at time t
    initiation_time,  // when it reaches the cover
    limit_state,      // g of the inputs: failure where g <= 0, no time
};

struct ExportInfo {
    const char* name;
    const char* plugin;
    ResultKind kind;
    const char* unit;
    const char* log;  // the error log the export appends to
    std::span<const InputRow> layout;
    std::span<const ScreenedInput> screened;  // the rows the export screens, as it screens them
    int time_position;   // read by depth exports
    int cover_position;  // what a depth is compared with
    const char* library = nullptr;  // an own model's plug-in, by its full path
    const char* source = nullptr;   // and "FILE:LINE", where its [model] table names it
};

// A model of the user's own, from a [model] table: any plug-in that exports
// double NAME(uint32_t, double*), with its inputs named by the user. It has
// no reference values and no log; it lives at one address (its rows point
// into it), so it is held by a shared pointer.
struct OwnExport {
    std::string name;
    std::string library;
    std::string source;
    std::vector<std::string> symbols;
    std::vector<InputRow> rows;
    ExportInfo info{};
};

// Positions are 1-based; 0 where the kind needs none.
std::shared_ptr<const OwnExport> make_own_export(const std::string& name, const std::string& library,
                                                 const std::vector<std::string>& symbols, ResultKind kind,
                                                 int time_position, int cover_position, const std::string& source);

// "depth", "initiation time", "limit state"
const char* result_kind_name(ResultKind kind);

// The kind as a [model] table's `result` says it ("depth", "time",
// "limit_state"), and the kind of such a key.
const char* result_key(ResultKind kind);
std::optional<ResultKind> find_result_key(std::string_view key);

std::span<const ExportInfo> exports();

// The export that gives the depth of the same model: a depth export itself,
// the depth export of an initiation time's plug-in; null for a model
// without one.
const ExportInfo* depth_export_of(const ExportInfo& info);
const ExportInfo* find_export(std::string_view name);

// The row named by `key`: a symbol of the layout, or "p1".."pN".
std::optional<InputRow> find_row(const ExportInfo& info, std::string_view key);

// "cover, t, cs, ..." for messages that list what is valid.
std::string symbol_list(const ExportInfo& info);
// What a screening rule asks of a value: "must not be negative".
const char* screening_rule_text(InputRule rule);
std::string export_list();

std::vector<double> reference_vector(const ExportInfo& info);

}  // namespace dur::host

#endif
