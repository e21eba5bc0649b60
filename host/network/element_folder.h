// An element's results in a network's folder: elements/ID, written under a
// temporary name beside it and renamed into place when complete, so that an
// element is done exactly when its folder exists.
#ifndef HOST_NETWORK_ELEMENT_FOLDER_H
#define HOST_NETWORK_ELEMENT_FOLDER_H

#include <cstddef>
#include <filesystem>
#include <string>

#include "network/network_inputs.h"
#include "report/run_identity.h"
#include "run/study_run.h"

namespace dur::host {

// The folder of an element's results under a network's folder.
std::filesystem::path element_folder(const std::filesystem::path& network_folder, const std::string& id);

bool element_done(const std::filesystem::path& network_folder, const std::string& id);

struct ElementRunSettings {
    const NetworkInputs* inputs = nullptr;
    const BoundStudy* bound = nullptr;       // the base study's exports, with the depth export where evidence needs it
    const RunIdentity* identity = nullptr;   // the files behind every element
    std::filesystem::path folder;            // the network's folder, absolute
    std::filesystem::path shown;             // the same as the user named it
};

// Runs element `index` into its folder, on the calling thread alone; an
// element already there is left as it is. The calling thread must have a
// working directory of its own (the plug-ins log into the element's folder).
void run_element(const ElementRunSettings& settings, std::size_t index);

}  // namespace dur::host

#endif
