/*
 * Holds the fixed table of model exports and the lookups over it. A caller finds an entry by its
 * export name, resolves column names to rows of that entry's layout, and starts its input vector
 * from the layout's reference values. Pointers and spans into the table stay valid for the whole
 * run, as it is static and constant.
 */
#include "catalogue.h"

#include "carbonation_layout.h"
#include "chloride_layout.h"

namespace dur::host {
namespace {

namespace cl = dur::chloride;
namespace cb = dur::carbonation;

// The layouts' Input constants count from 0, the positions in the table from 1; code that indexes
// a vector by position subtracts 1 again.
constexpr int cl_time = cl::Input::t + 1;
constexpr int cl_cover = cl::Input::cover + 1;
constexpr int cb_time = cb::Input::t + 1;
constexpr int cb_cover = cb::Input::cover + 1;

// Units differ between the models: depths are in mm for Mirkast and in m for the dorvel exports.
// The order of the rows is the order in which export_list names them.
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

// The match is exact, including upper and lower case; an unknown name gives a null pointer, which
// the caller must test.
const ExportInfo* find_export(std::string_view name)
{
    for (const ExportInfo& e : export_table)
        if (name == e.name)
            return &e;
    return nullptr;
}

// Accepts a symbol or "p" with the position, so "p3" finds position 3 while "p03" finds nothing.
// The row is returned as a copy.
std::optional<InputRow> find_row(const ExportInfo& info, std::string_view key)
{
    for (const InputRow& row : info.layout)
        if (key == row.symbol || key == "p" + std::to_string(row.position))
            return row;
    return std::nullopt;
}

std::string symbol_list(const ExportInfo& info)
{
    std::string text;
    for (const InputRow& row : info.layout)
        text += (text.empty() ? "" : ", ") + std::string(row.symbol);
    return text;
}

std::string export_list()
{
    std::string text;
    for (const ExportInfo& e : export_table)
        text += (text.empty() ? "" : ", ") + std::string(e.name);
    return text;
}

// Values come in layout order. batch_command writes to index position - 1, so the layout must list
// its rows by ascending position without gaps.
std::vector<double> reference_vector(const ExportInfo& info)
{
    std::vector<double> v;
    for (const InputRow& row : info.layout)
        v.push_back(row.reference);
    return v;
}

}  // namespace dur::host
