// Subset simulation (Au and Beck 2001, Probabilistic Engineering Mechanics
// 16, 263-277): a small Pf as a product of larger conditional
// probabilities. Each level keeps the share p0 of its samples nearest
// failure as seeds; Markov chains from them (the modified Metropolis
// algorithm in the standard space) fill the next level, conditional on g
// below the level's threshold, until the threshold reaches 0.
#ifndef HOST_RELIABILITY_SUBSET_SIMULATION_H
#define HOST_RELIABILITY_SUBSET_SIMULATION_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dur::host {

struct SubsetOptions {
    std::uint64_t seed = 1;
    std::uint64_t streams = 0;  // the first of the streams this run draws from
    double p0 = 0.1;
    std::size_t samples = 2000;  // a level; samples x p0 and 1 / p0 whole numbers
    std::size_t max_levels = 20;
    unsigned threads = 1;
};

struct SubsetLevel {
    double threshold;    // g below it is the level's event; 0 for the last
    double probability;  // conditional on the level before
    double cov;          // of that probability, with the chains' correlation
};

struct SubsetResult {
    bool finished = false;  // the failure domain was reached
    double pf = 0.0;        // NaN where not finished
    double beta = 0.0;
    // The CoV of Pf. The levels' estimates are correlated (each level's
    // chains start from the level before's samples), so their squared CoVs
    // summed as if independent (`cov_independent`) understate it, 2.5
    // times at p0 = 0.5, and their sum as if fully correlated
    // (`cov_correlated`, Au and Beck 2001, eq. 30) overstates it, 1.6
    // times at p0 = 0.1 (both measured over 200 seeds). `cov` follows the
    // samples' lineages instead: the level-0 samples are dealt round 20
    // groups, each chain belongs to its seed's group, and Pf is taken again
    // without each group in turn (the delete-a-group jackknife). Where a
    // level's samples all descend from one group it cannot, and `cov` is
    // `cov_correlated`; with one level, plain Monte Carlo, it is the
    // binomial's.
    double cov = 0.0;
    double cov_independent = 0.0;
    double cov_correlated = 0.0;
    std::vector<SubsetLevel> levels;
    std::uint64_t calls = 0;
    std::uint64_t nan_results = 0;
    std::string stopped_because;  // where not finished
};

// g of a point of the standard space, callable from several threads at
// once. Each sample and each chain has a stream of its own: the result
// does not depend on the number of threads.
using StandardLimitState = std::function<double(const std::vector<double>& u)>;
SubsetResult subset_simulation(const StandardLimitState& g, std::size_t dimension, const SubsetOptions& options);

}  // namespace dur::host

#endif
