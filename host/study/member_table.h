// The [member] table of a study file, read into a Member: its own header,
// so that the study's type does not bring the TOML parser with it.
#ifndef HOST_STUDY_MEMBER_TABLE_H
#define HOST_STUDY_MEMBER_TABLE_H

#include <toml++/toml.h>

#include "study/member.h"

namespace dur::host {

struct Study;

// The [member] table of a study whose inputs have been read. Throws
// InputError as "FILE:LINE: what was expected".
Member read_member_table(const toml::node& table, const Study& study);

}  // namespace dur::host

#endif
