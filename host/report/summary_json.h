// What every part of summary.json is built from: the JSON type (its keys
// kept in the order they are set) and a figure as JSON has it.
#ifndef HOST_REPORT_SUMMARY_JSON_H
#define HOST_REPORT_SUMMARY_JSON_H

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "study/study_file.h"

namespace dur::host {

using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity: those are null.
Json json_number(double v);
// None is null too.
Json json_number(const std::optional<double>& v);

// One value per random input, keyed by its symbol.
Json by_symbol(const Study& study, const std::vector<double>& values);

}  // namespace dur::host

#endif
