/*
 * Translates between design methods and their names through one table, which the lookups and the
 * name list all walk, so they cannot disagree.
 */
#include "analysis/design_method.h"

namespace dur::host {
namespace {

struct DesignMethodName {
    DesignMethod method;
    const char* name;
};
constexpr DesignMethodName design_methods[] = {
    {DesignMethod::sampling, "sampling"},
    {DesignMethod::form, "form"},
};

}  // namespace

const char* design_method_name(DesignMethod method)
{
    for (const DesignMethodName& m : design_methods)
        if (m.method == method)
            return m.name;
    // Reached only by a value without a row; callers still get a valid string.
    return "";
}

// The match is exact and case-sensitive: "FORM" finds nothing.
std::optional<DesignMethod> find_design_method(std::string_view name)
{
    for (const DesignMethodName& m : design_methods)
        if (name == m.name)
            return m.method;
    return std::nullopt;
}

std::vector<std::string> design_method_names()
{
    std::vector<std::string> names;
    for (const DesignMethodName& m : design_methods)
        names.emplace_back(m.name);
    return names;
}

}  // namespace dur::host
