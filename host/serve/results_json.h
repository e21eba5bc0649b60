// A results folder of the workspace as the workbench's page draws it: the
// run's own summary (summary.json, or a design's or a comparison's), the
// histogram's bins and the files there are to open or download.
#ifndef HOST_SERVE_RESULTS_JSON_H
#define HOST_SERVE_RESULTS_JSON_H

#include <string_view>

#include <nlohmann/json.hpp>

#include "serve/workspace.h"

namespace dur::host {

// {"folder", "summary": {...} | null, "design": {...} | null,
//  "alternatives": {...} | null, "histogram": [[centre, count], ...],
//  "files": [...]}. InputError for a folder durhost did not write.
nlohmann::json results_json(const Workspace& workspace, std::string_view folder);

}  // namespace dur::host

#endif
