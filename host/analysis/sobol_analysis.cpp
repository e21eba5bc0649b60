#include "analysis/sobol_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "analysis/reliability_analysis.h"
#include "platform/number_text.h"
#include "platform/parallel.h"
#include "plugins/failure_rule.h"
#include "probability/normal.h"
#include "probability/random_stream.h"
#include "probability/standard_space.h"

namespace dur::host {
namespace {

// The design's streams (matrix A's columns, then B's) and the bootstrap's,
// apart from every other stream of a study.
constexpr std::uint64_t design_streams = 0x534F000000000000ull;
constexpr std::uint64_t bootstrap_streams = 0x5342000000000000ull;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A column of n standard normals drawn as the study draws its inputs: a
// Latin hypercube's strata, or plain Monte Carlo.
std::vector<double> design_column(const Study& study, std::size_t n, std::uint64_t stream_number)
{
    RandomStream stream(study.seed, stream_number);
    std::vector<std::uint32_t> ranks;
    study.method->arrange(stream, n, ranks);
    std::vector<double> p(n);
    for (double& x : p)
        x = stream.open_unit();
    if (ranks.size() == n)
        study.method->probabilities(ranks.data(), p.data(), n, n);
    for (double& x : p)
        x = -reliability_index(x);
    return p;
}

// The result and whether it had failed by t: NaN both where the call gave
// NaN.
struct Outputs {
    double result;
    double failed;
};

Outputs outputs_at(const Study& study, const ModelFn& f, const std::vector<double>& x, double t)
{
    const ExportInfo& info = *study.export_info;
    std::vector<double> v = study.fixed;
    for (std::size_t j = 0; j < study.random.size(); ++j)
        v[static_cast<std::size_t>(study.random[j].row.position - 1)] = x[j];
    double cover = 0.0;
    if (info.kind == ResultKind::depth) {
        cover = v[static_cast<std::size_t>(info.cover_position - 1)];
        v[static_cast<std::size_t>(info.time_position - 1)] = t;
    }
    const double y = f(0, v.data());
    if (std::isnan(y))
        return {nan, nan};
    const double failed = has_failed(info.kind, y, t, cover) ? 1.0 : 0.0;
    // An initiation time is censored at the end of the grid: all the study
    // asks of a later one is that it comes later, and uncensored its tail
    // (ti grows without bound as the surface content nears the critical
    // one) can leave it no finite variance to share out.
    if (info.kind == ResultKind::initiation_time)
        return {std::min(y, study.time.end), failed};
    return {y, failed};
}

// The value below which a share q of the sorted values lie, by linear
// interpolation between order statistics.
double percentile(const std::vector<double>& sorted, double q)
{
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

std::string output_name(const Study& study, double at)
{
    switch (study.export_info->kind) {
    case ResultKind::depth:
        return "the depth at " + format_number(at) + " years";
    case ResultKind::initiation_time:
        return std::string("the ") + result_name(study) + ", censored at " + format_number(study.time.end) + " years";
    case ResultKind::limit_state:
        break;
    }
    return "the limit state g";
}

}  // namespace

std::vector<std::vector<std::size_t>> independent_groups(const Study& study)
{
    const std::size_t d = study.random.size();
    std::vector<std::size_t> group(d);
    std::iota(group.begin(), group.end(), 0);
    // Joined where the copula correlates them, to the smallest member.
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = 0; i < d; ++i)
            for (std::size_t j = 0; j < d; ++j)
                if (i != j && study.copula[i][j] != 0.0 && group[j] > group[i]) {
                    group[j] = group[i];
                    changed = true;
                }
    }
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::size_t> slot(d);
    for (std::size_t i = 0; i < d; ++i) {
        if (group[i] == i) {
            slot[i] = groups.size();
            groups.emplace_back();
        }
        groups[slot[group[i]]].push_back(i);
    }
    return groups;
}

std::vector<std::pair<double, double>> sobol_indices(const PickFreeze& y, const std::vector<std::size_t>& rows,
                                                     SobolEstimator estimator)
{
    const double n = static_cast<double>(rows.size());
    const std::vector<double>& a = *y.a;
    const std::vector<double>& b = *y.b;
    double sum = 0.0;
    for (std::size_t i : rows)
        sum += a[i] + b[i];
    const double mean = sum / (2.0 * n);
    double squares = 0.0;
    for (std::size_t i : rows)
        squares += (a[i] - mean) * (a[i] - mean) + (b[i] - mean) * (b[i] - mean);
    const double variance = squares / (2.0 * n - 1.0);
    // The sample correlation of two outputs over the rows.
    auto correlation = [&](const std::vector<double>& p, const std::vector<double>& q) {
        double mp = 0.0, mq = 0.0;
        for (std::size_t i : rows) {
            mp += p[i] / n;
            mq += q[i] / n;
        }
        double spq = 0.0, spp = 0.0, sqq = 0.0;
        for (std::size_t i : rows) {
            spq += (p[i] - mp) * (q[i] - mq);
            spp += (p[i] - mp) * (p[i] - mp);
            sqq += (q[i] - mq) * (q[i] - mq);
        }
        return spp > 0.0 && sqq > 0.0 ? spq / std::sqrt(spp * sqq) : nan;
    };
    std::vector<std::pair<double, double>> indices;
    for (const std::vector<double>& ab : *y.ab) {
        if (!(variance > 0.0)) {
            indices.emplace_back(nan, nan);
            continue;
        }
        // Total: half the mean square change when the group alone is
        // redrawn (Jansen 1999), or one minus the correlation it keeps.
        // Saltelli's first order on the centred output: uncentred, an
        // offset c of the output adds c times the sample's sum of
        // ab - a, noise that grows with c (Sobol' 2001 centres for the
        // same reason).
        double change = 0.0, picked = 0.0, frozen = 0.0;
        for (std::size_t i : rows) {
            change += (a[i] - ab[i]) * (a[i] - ab[i]);
            picked += (b[i] - mean) * (ab[i] - a[i]);
            frozen += (b[i] - ab[i]) * (b[i] - ab[i]);
        }
        switch (estimator) {
        case SobolEstimator::saltelli:  // Saltelli et al. 2010, table 2 (b) and (f)
            indices.emplace_back(picked / n / variance, change / (2.0 * n) / variance);
            break;
        case SobolEstimator::jansen:  // Jansen 1999, as in Saltelli et al. 2010, table 2 (c) and (f)
            indices.emplace_back((variance - frozen / (2.0 * n)) / variance, change / (2.0 * n) / variance);
            break;
        case SobolEstimator::martinez:  // Martinez 2011: correlation coefficients
            indices.emplace_back(correlation(b, ab), 1.0 - correlation(a, ab));
            break;
        }
    }
    return indices;
}

SobolOutput sobol_output(const Study& study, const PickFreeze& y, std::string of, unsigned threads)
{
    const std::size_t n = y.a->size();
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < n; ++i) {
        bool finite = std::isfinite((*y.a)[i]) && std::isfinite((*y.b)[i]);
        for (const std::vector<double>& ab : *y.ab)
            finite = finite && std::isfinite(ab[i]);
        if (finite)
            rows.push_back(i);
    }
    SobolOutput out;
    out.of = std::move(of);
    out.rows = rows.size();
    const std::vector<std::vector<std::size_t>> groups = independent_groups(study);
    out.indices.resize(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g)
        out.indices[g].inputs = groups[g];
    if (rows.size() < 2) {
        for (SobolIndex& index : out.indices)
            index.first = index.first_low = index.first_high = index.total = index.total_low = index.total_high = nan;
        out.mean = out.variance = nan;
        return out;
    }
    double sum = 0.0;
    for (std::size_t i : rows)
        sum += (*y.a)[i] + (*y.b)[i];
    out.mean = sum / static_cast<double>(2 * rows.size());
    double squares = 0.0;
    for (std::size_t i : rows)
        squares += ((*y.a)[i] - out.mean) * ((*y.a)[i] - out.mean) + ((*y.b)[i] - out.mean) * ((*y.b)[i] - out.mean);
    out.variance = squares / static_cast<double>(2 * rows.size() - 1);

    const std::vector<std::pair<double, double>> point = sobol_indices(y, rows, study.sobol.estimator);
    // The bootstrap: rows drawn with replacement, each resample from its
    // own stream.
    const std::size_t resamples = study.sobol.bootstrap;
    std::vector<std::vector<std::pair<double, double>>> boot(resamples);
    parallel_blocks(resamples, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        std::vector<std::size_t> drawn(rows.size());
        for (std::size_t b = begin; b < end; ++b) {
            RandomStream stream(study.seed, bootstrap_streams + b);
            for (std::size_t& r : drawn)
                r = rows[stream.below(rows.size())];
            boot[b] = sobol_indices(y, drawn, study.sobol.estimator);
        }
    });
    for (std::size_t g = 0; g < groups.size(); ++g) {
        SobolIndex& index = out.indices[g];
        index.first = point[g].first;
        index.total = point[g].second;
        std::vector<double> first, total;
        for (const auto& b : boot) {
            first.push_back(b[g].first);
            total.push_back(b[g].second);
        }
        auto band = [](std::vector<double>& values, double& low, double& high) {
            if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) {
                low = high = nan;
                return;
            }
            std::sort(values.begin(), values.end());
            low = percentile(values, 0.025);
            high = percentile(values, 0.975);
        };
        band(first, index.first_low, index.first_high);
        band(total, index.total_low, index.total_high);
        // An index whose whole interval lies outside [0, 1] is not noise
        // about a share of the variance: too few samples for the output.
        auto outside = [](double low, double high) { return high < 0.0 || low > 1.0; };
        out.outside_unit += static_cast<std::size_t>(outside(index.first_low, index.first_high)) +
                            static_cast<std::size_t>(outside(index.total_low, index.total_high));
    }
    return out;
}

SobolResult sobol_analysis(const Study& study, const ModelFn& f, double at, unsigned threads, Progress& progress)
{
    const std::size_t n = study.sobol.samples;
    const std::size_t d = study.random.size();
    const std::vector<std::vector<std::size_t>> groups = independent_groups(study);
    const std::size_t k = groups.size();
    SobolResult r;
    const bool timed = study.export_info->kind != ResultKind::limit_state;
    if (timed)
        r.at = at;
    r.grouped = k < d;
    r.calls = static_cast<std::uint64_t>(n) * (k + 2);
    progress.phase("Sobol indices", r.calls);
    // The design in the standard space: A and B, a column per input.
    std::vector<std::vector<double>> a(d), b(d);
    for (std::size_t j = 0; j < d; ++j) {
        a[j] = design_column(study, n, design_streams + j);
        b[j] = design_column(study, n, design_streams + d + j);
    }
    const StandardSpace space(marginals_of(study), study.copula);
    // Outputs of A, B and each A_B^g, per row.
    std::vector<std::vector<double>> result(k + 2, std::vector<double>(n)), failed(k + 2, std::vector<double>(n));
    parallel_blocks(n, std::max(1u, threads), [&](unsigned, std::size_t begin, std::size_t end) {
        std::vector<double> ua(d), ub(d), u(d);
        for (std::size_t i = begin; i < end; ++i) {
            for (std::size_t j = 0; j < d; ++j) {
                ua[j] = a[j][i];
                ub[j] = b[j][i];
            }
            auto run = [&](std::size_t slot, const std::vector<double>& point) {
                const Outputs o = outputs_at(study, f, space.to_inputs(point), at);
                result[slot][i] = o.result;
                failed[slot][i] = o.failed;
            };
            run(0, ua);
            run(1, ub);
            for (std::size_t g = 0; g < k; ++g) {
                u = ua;
                for (std::size_t j : groups[g])
                    u[j] = ub[j];
                run(2 + g, u);
            }
            progress.advance(k + 2);
        }
    });
    const std::vector<std::vector<double>> result_ab(result.begin() + 2, result.end());
    const std::vector<std::vector<double>> failed_ab(failed.begin() + 2, failed.end());
    r.result = sobol_output(study, {&result[0], &result[1], &result_ab}, output_name(study, at), threads);
    r.failure = sobol_output(study, {&failed[0], &failed[1], &failed_ab},
                           timed ? "failure by " + format_number(at) + " years" : "failure (g <= 0)", threads);
    return r;
}

}  // namespace dur::host
