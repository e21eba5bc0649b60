// How the analyses call a study's model: an export as bound, or an export
// with the stages that follow it (the propagation to a later limit). The
// call is an export's: a value no one reads, and the whole input vector,
// which the callee may write into.
#ifndef HOST_PLUGINS_MODEL_FN_H
#define HOST_PLUGINS_MODEL_FN_H

#include <cstdint>
#include <functional>

namespace dur::host {

using ModelFn = std::function<double(std::int32_t, double*)>;

}  // namespace dur::host

#endif
