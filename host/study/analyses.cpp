#include "study/analyses.h"

namespace dur::host {
namespace {

const AnalysisKind analysis_table[] = {
    {"sampling", "sampling", &Analyses::sampling},
    {"form", "FORM", &Analyses::form},
    {"sorm", "SORM", &Analyses::sorm},
    {"importance", "importance sampling", &Analyses::importance},
    {"sobol", "Sobol indices", &Analyses::sobol},
    {"subset", "subset simulation", &Analyses::subset},
};

}  // namespace

std::span<const AnalysisKind> analysis_kinds() { return analysis_table; }

const AnalysisKind* find_analysis(std::string_view name)
{
    for (const AnalysisKind& kind : analysis_table)
        if (name == kind.name)
            return &kind;
    return nullptr;
}

std::string analysis_name_list()
{
    std::string list;
    for (const AnalysisKind& kind : analysis_table)
        list += (list.empty() ? "\"" : ", \"") + std::string(kind.name) + "\"";
    return list;
}

std::string analysis_titles(const Analyses& analyses)
{
    std::string titles;
    for (const AnalysisKind& kind : analysis_table)
        if (analyses.*kind.flag)
            titles += (titles.empty() ? "" : ", ") + std::string(kind.title);
    return titles;
}

}  // namespace dur::host
