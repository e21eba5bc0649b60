// What a design solves for: a deterministic input of a study ("w"), or a
// parameter of a random one ("cover.mean"), and the study with another
// value put in its place.
#ifndef HOST_STUDY_DESIGN_VARIABLE_H
#define HOST_STUDY_DESIGN_VARIABLE_H

#include <cstddef>
#include <optional>
#include <string>

#include "study/study_file.h"

namespace dur::host {

struct DesignVariable {
    std::string name;            // as the user gave it
    std::size_t position = 0;    // 1-based, in the export's layout
    std::optional<std::size_t> random;  // index into Study::random, for a parameter
    std::string parameter;       // "mean", "sd", ... of that random input
    double current = 0.0;        // its value in the study
};

// Throws InputError naming what may be solved for when `name` is none of
// it; the message starts with `where` (default: "--solve NAME").
DesignVariable find_design_variable(const Study& study, const std::string& name, const std::string& where = "");

// The study with the variable at `value`; none when the value is not one the
// input may take (the export's screening refuses it, or the distribution
// cannot have that parameter).
std::optional<Study> study_with(const Study& study, const DesignVariable& variable, double value);
// The same, saying in `why` what refuses the value.
std::optional<Study> study_with(const Study& study, const DesignVariable& variable, double value, std::string& why);

}  // namespace dur::host

#endif
