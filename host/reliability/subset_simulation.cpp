#include "reliability/subset_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "platform/parallel.h"
#include "probability/normal.h"
#include "probability/random_stream.h"

namespace dur::host {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A chain's streams per level lie this far apart.
constexpr std::uint64_t level_stride = std::uint64_t{1} << 32;

// NaN is no failure and no seed: it sorts after every number.
double ordered(double y) { return std::isnan(y) ? std::numeric_limits<double>::infinity() : y; }

// Lineage groups: the level-0 samples dealt round them, each chain in the
// group of its seed.
constexpr std::size_t lineage_groups = 20;

// The squared coefficient of variation of a level's probability, from the
// indicator of its event on its samples laid out chain by chain (Au and
// Beck 2001, eqs. 27-29): (1 - p) / (p N) (1 + gamma), gamma from the
// indicator's correlation along the chains. Level 0 is plain Monte Carlo.
double squared_cov(const std::vector<char>& hit, std::size_t chains, double p, bool first_level)
{
    // With 2000 samples and p = 0.1 the plain term is 0.9 / 200 = 0.0045, a CoV of about 0.067. p
    // must be above 0.
    const double n = static_cast<double>(hit.size());
    const double plain = (1.0 - p) / (p * n);
    if (first_level)
        return plain;
    const std::size_t length = hit.size() / chains;
    const double r0 = p * (1.0 - p);
    double gamma = 0.0;
    for (std::size_t k = 1; k < length; ++k) {
        double sum = 0.0;
        for (std::size_t c = 0; c < chains; ++c)
            for (std::size_t l = 0; l + k < length; ++l)
                sum += hit[c * length + l] != 0 && hit[c * length + l + k] != 0;
        // At lag k each chain offers length - k pairs, so 200 chains of 10 give 2000 - 3 * 200 =
        // 1400 pairs at lag 3.
        const double rk = sum / (n - static_cast<double>(k * chains)) - p * p;
        // p = 1 makes r0 zero; the correlation then counts as 0 instead of dividing by zero.
        gamma += 2.0 * (1.0 - static_cast<double>(k) / static_cast<double>(length)) * (r0 > 0.0 ? rk / r0 : 0.0);
    }
    return plain * (1.0 + gamma);
}

// The delete-a-group jackknife's CoV of Pf (Quenouille, Tukey): the
// groups' lineages carry the correlation of the levels, which the levels'
// own CoVs leave out.
double lineage_cov(const std::vector<double>& without, double pf)
{
    const auto g = static_cast<double>(without.size());
    double mean = 0.0;
    for (const double w : without)
        mean += w / g;
    double squares = 0.0;
    for (const double w : without)
        squares += (w - mean) * (w - mean);
    return std::sqrt((g - 1.0) / g * squares) / pf;
}

}  // namespace

SubsetResult subset_simulation(const StandardLimitState& g, std::size_t dimension, const SubsetOptions& o)
{
    const std::size_t n = o.samples;
    const std::size_t chains = static_cast<std::size_t>(std::llround(o.p0 * static_cast<double>(n)));
    const std::size_t length = n / chains;
    const unsigned threads = std::max(1u, o.threads);
    SubsetResult r;
    // The level's samples, chain by chain: u row by row, and g.
    std::vector<double> u(n * dimension), y(n);
    parallel_blocks(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        std::vector<double> point(dimension);
        for (std::size_t i = begin; i < end; ++i) {
            RandomStream stream(o.seed, o.streams + i);
            for (double& x : point)
                x = standard_normal(stream);
            std::copy(point.begin(), point.end(), u.begin() + static_cast<std::ptrdiff_t>(i * dimension));
            y[i] = g(point);
        }
    });
    r.calls = n;
    // Each sample's lineage: the group of its level-0 ancestor, which a
    // chain takes from its seed. Per group left out, the product of the
    // levels' probabilities over the other groups' samples.
    std::vector<std::uint32_t> group(n);
    for (std::size_t i = 0; i < n; ++i)
        group[i] = static_cast<std::uint32_t>(i % lineage_groups);
    std::vector<double> without(lineage_groups, 1.0);
    bool collapsed = false;  // a level whose samples all descend from one group
    double product = 1.0, squares = 0.0, sum = 0.0;
    double previous = std::numeric_limits<double>::infinity();
    for (std::size_t level = 0;; ++level) {
        r.nan_results += static_cast<std::uint64_t>(std::count_if(y.begin(), y.end(), [](double v) { return std::isnan(v); }));
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ordered(y[a]) < ordered(y[b]); });
        // The p0-quantile of g: the next level's threshold.
        const double threshold = 0.5 * (ordered(y[order[chains - 1]]) + ordered(y[order[chains]]));
        const bool last = threshold <= 0.0;
        const double bound = last ? 0.0 : threshold;
        std::vector<char> hit(n);
        for (std::size_t i = 0; i < n; ++i)
            hit[i] = !std::isnan(y[i]) && y[i] <= bound;
        const double p = static_cast<double>(std::count(hit.begin(), hit.end(), 1)) / static_cast<double>(n);
        {
            std::vector<double> in(lineage_groups, 0.0), hits(lineage_groups, 0.0);
            for (std::size_t i = 0; i < n; ++i) {
                in[group[i]] += 1.0;
                hits[group[i]] += hit[i];
            }
            const double total_hits = std::accumulate(hits.begin(), hits.end(), 0.0);
            for (std::size_t k = 0; k < lineage_groups; ++k) {
                if (in[k] == static_cast<double>(n))
                    collapsed = true;
                else
                    without[k] *= (total_hits - hits[k]) / (static_cast<double>(n) - in[k]);
            }
        }
        if (last) {
            const double s2 = squared_cov(hit, chains, p, level == 0);
            squares += s2;
            sum += std::sqrt(s2);
            product *= p;
            r.levels.push_back({0.0, p, std::sqrt(s2)});
            r.finished = true;
            r.pf = product;
            r.beta = reliability_index(product);
            r.cov_correlated = sum;
            r.cov_independent = std::sqrt(squares);
            // One level is plain Monte Carlo, whose CoV is the binomial's.
            r.cov = collapsed || r.levels.size() == 1 ? sum : lineage_cov(without, product);
            return r;
        }
        if (!std::isfinite(threshold) || !(threshold < previous)) {
            r.stopped_because = "the levels stopped approaching failure (the threshold of g stayed at " +
                                std::to_string(threshold) + ")";
            break;
        }
        if (r.levels.size() + 1 >= o.max_levels) {
            r.stopped_because = "failure was not reached within " + std::to_string(o.max_levels) +
                                " levels (g's threshold at " + std::to_string(threshold) + ")";
            break;
        }
        const double s2 = squared_cov(hit, chains, p, level == 0);
        squares += s2;
        sum += std::sqrt(s2);
        product *= p;
        r.levels.push_back({threshold, p, std::sqrt(s2)});
        previous = threshold;
        // Chains from the seeds, conditional on g <= threshold: the modified
        // Metropolis algorithm, a candidate for each coordinate from a
        // standard normal step, kept with probability phi(candidate) /
        // phi(current); the candidate point kept if it stays in the level.
        std::vector<double> next_u(n * dimension), next_y(n);
        std::vector<std::uint32_t> next_group(n);
        for (std::size_t c = 0; c < chains; ++c)
            for (std::size_t l = 0; l < length; ++l)
                next_group[c * length + l] = group[order[c]];
        std::vector<std::uint64_t> calls(chains, 0);
        parallel_blocks(chains, threads, [&](unsigned, std::size_t begin, std::size_t end) {
            std::vector<double> current(dimension), candidate(dimension);
            for (std::size_t c = begin; c < end; ++c) {
                RandomStream stream(o.seed, o.streams + (level + 1) * level_stride + c);
                const std::size_t seed = order[c];
                std::copy_n(u.begin() + static_cast<std::ptrdiff_t>(seed * dimension), dimension, current.begin());
                double current_y = y[seed];
                for (std::size_t l = 0; l < length; ++l) {
                    if (l > 0) {
                        bool moved = false;
                        for (std::size_t j = 0; j < dimension; ++j) {
                            const double xi = current[j] + standard_normal(stream);
                            const double ratio = std::exp(-0.5 * (xi * xi - current[j] * current[j]));
                            const bool keep = ratio >= 1.0 || stream.open_unit() < ratio;
                            candidate[j] = keep ? xi : current[j];
                            moved = moved || keep;
                        }
                        if (moved) {
                            const double candidate_y = g(candidate);
                            ++calls[c];
                            if (!std::isnan(candidate_y) && candidate_y <= threshold) {
                                current = candidate;
                                current_y = candidate_y;
                            }
                        }
                    }
                    const std::size_t at = c * length + l;
                    std::copy(current.begin(), current.end(), next_u.begin() + static_cast<std::ptrdiff_t>(at * dimension));
                    next_y[at] = current_y;
                }
            }
        });
        for (std::uint64_t k : calls)
            r.calls += k;
        u.swap(next_u);
        y.swap(next_y);
        group.swap(next_group);
    }
    r.pf = r.beta = r.cov = r.cov_independent = r.cov_correlated = nan;
    return r;
}

}  // namespace dur::host
