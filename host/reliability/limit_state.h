// A limit state in the standard space: g of the inputs that the point u
// stands for, failure where g <= 0, with its calls counted.
#ifndef HOST_RELIABILITY_LIMIT_STATE_H
#define HOST_RELIABILITY_LIMIT_STATE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "probability/standard_space.h"

namespace dur::host {

class LimitState {
public:
    using Function = std::function<double(const std::vector<double>& inputs)>;

    LimitState(Function g, const StandardSpace& space) : g_(std::move(g)), space_(space) {}

    double at(const std::vector<double>& u)
    {
        ++calls_;
        return g_(space_.to_inputs(u));
    }

    // Forward differences, one call per input besides g(u) itself. u is in
    // units of standard deviations, so one step suits every input.
    std::vector<double> gradient(const std::vector<double>& u, double g_u);

    const StandardSpace& space() const { return space_; }
    std::size_t size() const { return space_.size(); }
    std::uint64_t calls() const { return calls_; }

private:
    Function g_;
    const StandardSpace& space_;
    std::uint64_t calls_ = 0;
};

}  // namespace dur::host

#endif
