// The elements of a network run on this machine: `threads` elements at a
// time, each on a thread of its own with its own working directory (the
// plug-ins log into the element's folder), each element one run of its own
// study, so that its results are the same whichever thread, task or machine
// ran it.
#ifndef HOST_NETWORK_NETWORK_RUN_H
#define HOST_NETWORK_NETWORK_RUN_H

#include <cstddef>
#include <vector>

#include "network/element_folder.h"
#include "platform/progress.h"

namespace dur::host {

class PluginSet;

// The base study's exports, with the depth export bound too where an
// element's evidence measures depths.
BoundStudy bind_network(PluginSet& plugins, const NetworkInputs& inputs);

// Runs the elements at `indices` that are not done. The first element that
// fails stops the others where they stand; its error is rethrown naming the
// element. `progress` counts elements.
void run_elements(const ElementRunSettings& settings, const std::vector<std::size_t>& indices, unsigned threads,
                  Progress& progress);

}  // namespace dur::host

#endif
