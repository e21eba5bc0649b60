// A study file as the workbench's forms hold it: the keys that have a
// field of their own (the export, sampling, the time grid, the target, the
// analyses, each input as a number or a distribution), and the rest of the
// file as TOML text, which the page shows as it is (a [model], correlations,
// evidence, a member, the propagation stage, costs).
#ifndef HOST_SERVE_STUDY_FORM_H
#define HOST_SERVE_STUDY_FORM_H

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dur::host {

// {"form": {"export", "samples", "method", "seed", "target_beta", "time":
// {start, end, step}, "analysis": [...], "inputs": [{"symbol", "value"} |
// {"symbol", "dist", "parameters": {name: value}} | {"symbol", "raw"}]},
// "more": "TOML"}, every number as the text that writes it exactly. Throws
// InputError as the study reader would for text that is not TOML.
nlohmann::json study_form_json(std::string_view text, const std::string& name);

}  // namespace dur::host

#endif
