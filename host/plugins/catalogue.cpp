/*
 * Holds the fixed table of built-in exports, answers lookups by name, input and result kind, and
 * builds an ExportInfo for a user's own plug-in, so that find_row, symbol_list and
 * reference_vector treat both sorts alike. An ExportInfo owns none of its text or rows: they
 * belong to static tables or to the OwnExport around it. What tells the two sorts apart is
 * library, null for a built-in export.
 */
#include "plugins/catalogue.h"

#include <limits>

#include "platform/host_error.h"

#include "carbonation_layout.h"
#include "chloride_layout.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

namespace cl = dur::chloride;
namespace cb = dur::carbonation;

// Positions in an ExportInfo are 1-based, so each Input index is moved up by one.
constexpr int cl_time = cl::Input::t + 1;
constexpr int cl_cover = cl::Input::cover + 1;
constexpr int cb_time = cb::Input::t + 1;
constexpr int cb_cover = cb::Input::cover + 1;

// Fields follow the order of ExportInfo; library and source are left out and stay null. A
// plug-in's depth and time exports must name it alike, since depth_export_of pairs them by that
// text.
const ExportInfo export_table[] = {
    {"Mirkast_xCl", "Mirkast", ResultKind::depth,           "mm",    cl::depth_log,           cl::layout, cl::depth_inputs,           cl_time, cl_cover},
    {"Mirkast_ti",  "Mirkast", ResultKind::initiation_time, "years", cl::initiation_time_log, cl::layout, cl::initiation_time_inputs, cl_time, cl_cover},
    {"dorvela_xc",  "dorvela", ResultKind::depth,           "m",     cb::model_a_log,         cb::layout, cb::screened_inputs,           cb_time, cb_cover},
    {"dorvela_ti",  "dorvela", ResultKind::initiation_time, "years", cb::model_a_log,         cb::layout, cb::screened_inputs,           cb_time, cb_cover},
    {"dorvelb_xc",  "dorvelb", ResultKind::depth,           "m",     cb::model_b_log,         cb::layout, cb::screened_inputs,           cb_time, cb_cover},
    {"dorvelb_ti",  "dorvelb", ResultKind::initiation_time, "years", cb::model_b_log,         cb::layout, cb::screened_inputs,           cb_time, cb_cover},
};

}  // namespace

std::span<const ExportInfo> exports() { return export_table; }

const ExportInfo* depth_export_of(const ExportInfo& info)
{
    if (info.kind == ResultKind::depth)
        return &info;
    if (info.library != nullptr)
        return nullptr;  // an own model is one export
    // For Mirkast_ti this finds Mirkast_xCl, the depth row that also names Mirkast.
    for (const ExportInfo& e : export_table)
        if (e.kind == ResultKind::depth && std::string_view(e.plugin) == info.plugin)
            return &e;
    return nullptr;
}

const ExportInfo* find_export(std::string_view name)
{
    for (const ExportInfo& e : export_table)
        if (name == e.name)
            return &e;
    return nullptr;
}

std::optional<InputRow> find_row(const ExportInfo& info, std::string_view key)
{
    // The first row that matches wins, by exact symbol or by "p" and its position without leading
    // zeros: p3 finds position 3, but p03 finds nothing unless a symbol is spelled so.
    for (const InputRow& row : info.layout)
        if (key == row.symbol || key == "p" + std::to_string(row.position))
            return row;
    return std::nullopt;
}

std::string symbol_list(const ExportInfo& info)
{
    JoinedNames text;
    for (const InputRow& row : info.layout)
        text.add(row.symbol);
    return text.text();
}

std::string export_list()
{
    JoinedNames text;
    for (const ExportInfo& e : export_table)
        text.add(e.name);
    return text.text();
}

std::shared_ptr<const OwnExport> make_own_export(const std::string& name, const std::string& library,
                                                 const std::vector<std::string>& symbols, ResultKind kind,
                                                 int time_position, int cover_position, const std::string& source)
{
    // The strings are put in their final place before any c_str() is taken, because rows point
    // into symbols, and info into the strings and rows. Changing those members later would leave
    // the pointers dangling, and a copy of the object would still point into the first one.
    auto own = std::make_shared<OwnExport>();
    own->name = name;
    own->library = library;
    own->source = source;
    own->symbols = symbols;
    // Rows are numbered from 1 in the order of the symbols. The reference is NaN, so an input that
    // nobody sets stays NaN in a vector instead of passing for a real value.
    for (std::size_t k = 0; k < own->symbols.size(); ++k)
        own->rows.push_back({static_cast<int>(k) + 1, own->symbols[k].c_str(), "", "",
                             std::numeric_limits<double>::quiet_NaN(), InputRule::Unscreened});
    // The library path serves as plugin too. As c_str() is not null even for an empty string,
    // library marks this as an own model.
    own->info = ExportInfo{own->name.c_str(), own->library.c_str(), kind, "", "", own->rows, {},
                           time_position, cover_position, own->library.c_str(), own->source.c_str()};
    return own;
}

namespace {

// Each result kind: as messages and reports name it, and as a [model]
// table's `result` says it.
struct ResultKindText {
    ResultKind kind;
    const char* name;
    const char* key;
};
constexpr ResultKindText result_kinds[] = {
    {ResultKind::depth, "depth", "depth"},
    {ResultKind::initiation_time, "initiation time", "time"},
    {ResultKind::limit_state, "limit state", "limit_state"},
};

const ResultKindText& text_of(ResultKind kind)
{
    for (const ResultKindText& text : result_kinds)
        if (text.kind == kind)
            return text;
    // Reached only by a value that is no enumerator; the index relies on limit state being the
    // third row.
    return result_kinds[2];
}

}  // namespace

const char* result_key(ResultKind kind) { return text_of(kind).key; }

std::optional<ResultKind> find_result_key(std::string_view key)
{
    // Matches the key, not the name: "time" is found, "initiation time" is not.
    for (const ResultKindText& text : result_kinds)
        if (key == text.key)
            return text.kind;
    return std::nullopt;
}

const char* result_kind_name(ResultKind kind) { return text_of(kind).name; }

std::vector<double> reference_vector(const ExportInfo& info)
{
    // Values come in layout order, so position p is at index p - 1 as long as the layout lists its
    // rows by position; CsvBatch relies on this.
    std::vector<double> v;
    for (const InputRow& row : info.layout)
        v.push_back(row.reference);
    return v;
}

const char* screening_rule_text(InputRule rule)
{
    // Without a default label, a compiler can warn when a new InputRule has no text here.
    switch (rule) {
    case InputRule::NonNegative:
        return "must not be negative";
    case InputRule::Positive:
        return "must be greater than 0";
    case InputRule::Percent:
        return "must lie between 0 and 100";
    case InputRule::Unscreened:
        break;
    }
    return "";
}

}  // namespace dur::host
