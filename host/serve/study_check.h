// A study as the workbench's page types it, checked by the study reader
// itself: the message the command line would give, and the line it names,
// or the random inputs as the page draws them (their 5, 50 and 95 %
// values and their density).
#ifndef HOST_SERVE_STUDY_CHECK_H
#define HOST_SERVE_STUDY_CHECK_H

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "serve/workspace.h"
#include "study/study_file.h"

namespace dur::host {

// Reads `text` as the study `name` of the workspace would be read: its
// evidence and its own models from the workspace only. Throws InputError
// with the reader's message, the workspace's folder left out of it.
Study check_study_text(std::string_view text, std::string_view name, const Workspace& workspace);

// {"ok": true, "inputs": [{"symbol", "q05", "q50", "q95", "density": [[x, f(x)], ...]}]}
// or {"ok": false, "message": "...", "line": N} (0: no line).
nlohmann::json study_check_json(std::string_view text, std::string_view name, const Workspace& workspace);

}  // namespace dur::host

#endif
