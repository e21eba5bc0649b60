// The [propagation] table of a study file: the limit the study is taken
// to, the rate of corrosion after depassivation, and the layout they give
// the study (the initiation model's inputs, then the stage's).
#ifndef HOST_STUDY_PROPAGATION_TABLE_H
#define HOST_STUDY_PROPAGATION_TABLE_H

#include <memory>
#include <string>

#include <toml++/toml.h>

#include "plugins/propagated_model.h"

namespace dur::host {

// `root` is the whole study, whose evidence may read the stage too;
// `initiation` the export or own model it names. Throws InputError as
// "FILE:LINE: what was expected".
std::shared_ptr<const Propagation> read_propagation_table(const toml::node& table, const toml::table& root,
                                                          const ExportInfo& initiation, const std::string& file);

// "rate, bar" : the stage inputs a propagation reads, for messages.
std::string stage_reads_list(const Propagation& propagation);

}  // namespace dur::host

#endif
