// The settings of the analyses as a study file gives them, at its top
// level: their own header, so that the study's type does not bring the
// TOML parser with it.
#ifndef HOST_STUDY_ANALYSIS_SETTINGS_TABLE_H
#define HOST_STUDY_ANALYSIS_SETTINGS_TABLE_H

#include <toml++/toml.h>

#include "study/analysis_settings.h"

namespace dur::host {

struct Study;

// Reads the keys into the study, whose analyses and time grid are read.
// Throws InputError as "FILE:LINE: what was expected"; a key of an analysis
// the study does not run is refused.
void read_analysis_settings(const toml::table& root, Study& study);

}  // namespace dur::host

#endif
