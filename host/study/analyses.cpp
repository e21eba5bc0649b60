/*
 * Finds analyses by name and builds lists of their names or titles from one table. Each row also
 * points to its switch in Analyses, so a new analysis needs a member there and a row here. The
 * order of the rows is the order of both lists.
 */
#include "study/analyses.h"
#include "platform/joined_names.h"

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
    // An unknown name gives null, so a caller must test the result before use.
    return nullptr;
}

std::string analysis_name_list()
{
    JoinedNames list;
    for (const AnalysisKind& kind : analysis_table)
        list.add_quoted(kind.name);
    return list.text();
}

std::string analysis_titles(const Analyses& analyses)
{
    JoinedNames titles;
    for (const AnalysisKind& kind : analysis_table)
        if (analyses.*kind.flag)
            titles.add(kind.title);
    return titles.text();
}

}  // namespace dur::host
