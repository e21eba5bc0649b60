// Everything a network run reads, read and checked before any work: the
// network file, its base study, the elements and every element's own study
// (its values and its evidence). Any error is an InputError naming the file,
// the line and the column.
#ifndef HOST_NETWORK_NETWORK_INPUTS_H
#define HOST_NETWORK_NETWORK_INPUTS_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "study/element_table.h"
#include "study/network_file.h"
#include "study/study_file.h"

namespace dur::host {

struct NetworkInputs {
    Network network;
    Study base;
    ElementTable table;
    double horizon = 0.0;  // years from today that the count covers
    // Of the network, the base study, the elements and their evidence:
    // whether two runs read the same inputs.
    std::string fingerprint;
};

NetworkInputs read_network_inputs(const std::filesystem::path& file);

// The limit whose reaching a network counts: the base study's, and
// depassivation where it has no [propagation].
const LimitKind& counted_limit(const Study& base);

// The base study's name as the network names it, for each element's run.
std::filesystem::path base_study_shown(const NetworkInputs& inputs);

}  // namespace dur::host

#endif
