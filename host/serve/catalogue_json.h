// What the workbench's page builds its forms from, read from the tables the
// study reader reads: the exports and their inputs, the distributions and
// their parameters, the sampling methods, the analyses, the limits after
// depassivation and their inputs.
#ifndef HOST_SERVE_CATALOGUE_JSON_H
#define HOST_SERVE_CATALOGUE_JSON_H

#include <nlohmann/json.hpp>

namespace dur::host {

nlohmann::json catalogue_json();

}  // namespace dur::host

#endif
