// The [costs] and [protection] tables of a study file.
#ifndef HOST_STUDY_COSTS_TABLE_H
#define HOST_STUDY_COSTS_TABLE_H

#include <string>
#include <vector>

#include <toml++/toml.h>

#include "study/cost_settings.h"

namespace dur::host {

struct Study;

// Of a study whose time grid and analyses have been read. Throw
// InputError as "FILE:LINE: what was expected".
Costs read_costs_table(const toml::node& table, const Study& study);
// What it lets through but the user should know is added to `warnings`.
Protection read_protection_table(const toml::node& table, const Study& study, std::vector<std::string>& warnings);

}  // namespace dur::host

#endif
