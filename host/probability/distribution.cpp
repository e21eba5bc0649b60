#include "probability/distribution.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "platform/joined_names.h"

namespace dur::host {
namespace {

// The most extreme probabilities that sampling asks a quantile for: Latin
// hypercube strata of tens of millions of samples reach below 1e-23, and the
// largest double below 1 stands for the top.
constexpr double lowest_probability = 1e-300;
constexpr double highest_probability = 0x1.fffffffffffffp-1;

std::string number(double v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}

[[noreturn]] void reject(const std::string& what) { throw std::invalid_argument(what); }

}  // namespace

const Distribution::Kind* Distribution::find_kind(const std::string& name)
{
    for (const Kind& k : kinds())
        if (name == k.name)
            return &k;
    return nullptr;
}

std::string Distribution::kind_list()
{
    JoinedNames names;
    for (const Kind& k : kinds())
        names.add(k.name);
    return names.text();
}

std::vector<std::pair<std::string, double>> Distribution::quoted_parameters() const
{
    std::vector<std::pair<std::string, double>> quoted;
    if (const Kind* k = find_kind(kind_))
        for (const char* name : k->parameters)
            quoted.emplace_back(name, parameters_.at(name));
    return quoted;
}

Distribution Distribution::make(const std::string& kind, const DistributionParameters& p)
{
    const Kind* entry = find_kind(kind);
    if (entry == nullptr)
        reject("unknown distribution \"" + kind + "\" (expected one of " + kind_list() + ")");
    for (const char* name : entry->parameters)
        if (p.find(name) == p.end())
            reject(kind + " needs " + name);
    for (const auto& [name, value] : p) {
        bool known = false;
        for (const char* n : entry->parameters)
            known = known || name == n;
        if (!known)
            reject("unknown key \"" + name + "\" for " + kind + " (expected dist and " + join_names(entry->parameters) +
                   ")");
        if (!std::isfinite(value))
            reject(name + " must be a finite number");
    }
    std::shared_ptr<const Model> model = entry->make(p);
    // The last word on the parameters: the quantiles that sampling will ask
    // for must be numbers.
    for (double u : {lowest_probability, 0.5, highest_probability})
        if (!std::isfinite(model->quantile(u)))
            reject(kind + ": these parameters give samples that are not finite numbers (at probability " + number(u) +
                   "); they are out of the range that can be sampled");
    return Distribution(kind, p, std::move(model));
}

}  // namespace dur::host
