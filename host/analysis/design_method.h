// How durhost design judges a trial value: by the study's samples on common
// random numbers, or by FORM.
#ifndef HOST_ANALYSIS_DESIGN_METHOD_H
#define HOST_ANALYSIS_DESIGN_METHOD_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dur::host {

enum class DesignMethod { sampling, form };

// "sampling", "form": as --method and design.json give it.
const char* design_method_name(DesignMethod method);
std::optional<DesignMethod> find_design_method(std::string_view name);
std::vector<std::string> design_method_names();

}  // namespace dur::host

#endif
