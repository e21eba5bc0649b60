#include "sampler.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include <boost/math/distributions/normal.hpp>

#include "cholesky.h"
#include "host_error.h"
#include "large_vector.h"
#include "parallel.h"

namespace dur::host {
namespace {

// Streams: input j draws from stream j; its Iman-Conover scores from stream
// score_stream + j.
constexpr std::uint64_t score_stream = 0x10000;

// Iman-Conover: reorder the columns of the correlated inputs so that their
// rank correlations approach the targets, leaving each column's values (and
// so its distribution and stratification) as drawn.
void impose_rank_correlations(const Study& study, SampleSet& set, unsigned threads)
{
    const ScoreCorrelation& target = study.score_correlation;
    if (target.inputs.empty())
        return;
    const std::vector<std::size_t>& involved = target.inputs;
    const std::size_t k = involved.size();
    const Matrix& p = target.factor;

    // Van der Waerden scores, randomly permuted per column.
    const std::size_t n = study.samples;
    const boost::math::normal_distribution<double> standard;
    std::vector<double> scores = large_vector<double>(n);
    parallel_blocks(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            scores[i] = boost::math::quantile(standard, static_cast<double>(i + 1) / static_cast<double>(n + 1));
    });
    // Each input's scores are permuted through their indices. The first
    // input's permutation is then its ranks (the scores rise strictly),
    // which its target scores share, as shown below.
    Matrix s(k);
    std::vector<std::uint32_t> first_order;
    parallel_blocks(k, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            RandomStream stream(study.seed, score_stream + involved[c]);
            std::vector<std::uint32_t> order = stream.permutation(n);
            s[c] = large_vector<double>(n);
            for (std::size_t i = 0; i < n; ++i)
                s[c][i] = scores[order[i]];
            if (c == 0)
                first_order = std::move(order);
        }
    });
    const bool scores_rise = std::adjacent_find(scores.begin(), scores.end(), std::greater_equal<>()) == scores.end();
    scores = std::vector<double>();
    // Their actual correlation E, factored, is undone and the target put on:
    // S* = S (P Q^-1)^T with E = Q Q^T.
    Matrix e(k, std::vector<double>(k, 0.0));
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b <= a; ++b) {
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                sum += s[a][i] * s[b][i];
            e[a][b] = e[b][a] = sum;
        }
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b)
            if (a != b)
                e[a][b] /= std::sqrt(e[a][a] * e[b][b]);
    for (std::size_t a = 0; a < k; ++a)
        e[a][a] = 1.0;
    Matrix q;
    if (!cholesky(e, q))
        throw InputError(study.file + ": the permuted scores of the " + std::to_string(k) +
                         " correlated inputs came out linearly dependent with " + std::to_string(n) +
                         " samples; use more samples or another seed");
    const Matrix q_inverse = lower_inverse(q);
    Matrix t(k, std::vector<double>(k, 0.0));
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b)
            for (std::size_t m = 0; m < k; ++m)
                t[a][b] += p[a][m] * q_inverse[m][b];

    // Both factors are lower triangular with a first row (1, 0, ...), so
    // the first input's target scores are 0 + 1 * its scores: their ranks
    // are its permutation.
    const bool first_ranks_known = scores_rise && t[0][0] == 1.0;
    // The target scores of every input, then their ranks, one sort at a time
    // with every thread, then each column put in its new order.
    std::vector<std::vector<double>> target_scores(k);
    parallel_blocks(k, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            target_scores[c] = large_vector<double>(n);
            if (c == 0 && first_ranks_known)
                continue;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t m = 0; m <= c; ++m)
                    target_scores[c][i] += t[c][m] * s[m][i];
        }
    });
    s = Matrix();
    std::vector<std::vector<std::uint32_t>> rank(k);
    if (first_ranks_known)
        rank[0] = std::move(first_order);
    for (std::size_t c = first_ranks_known ? 1 : 0; c < k; ++c)
        rank[c] = ranks_of(target_scores[c], threads);
    parallel_blocks(k, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            std::vector<double>& column = set.columns[involved[c]];
            // The column's ranks give its sorted order without a sort; the
            // target scores, ranked, make room for it.
            const std::vector<std::uint32_t>& drawn_rank = set.ranks[involved[c]];
            std::vector<double>& sorted = target_scores[c];
            for (std::size_t i = 0; i < n; ++i)
                sorted[drawn_rank[i]] = column[i];
            for (std::size_t i = 0; i < n; ++i)
                column[i] = sorted[rank[c][i]];
            set.ranks[involved[c]] = std::move(rank[c]);
            target_scores[c] = std::vector<double>();
        }
    });
}

}  // namespace

SampleSet draw_samples(const Study& study, unsigned threads, Progress& progress)
{
    const std::size_t n = study.samples;
    const std::size_t inputs = study.random.size();
    const SamplingMethod& method = *study.method;
    SampleSet set;
    set.count = n;
    set.columns.resize(inputs);
    set.ranks.resize(inputs);
    progress.phase("sampling", static_cast<std::uint64_t>(n) * inputs);
    const DrawProgress advance = [&progress](std::size_t k) { progress.advance(k); };
    // What each column's method fixes first, then the values in blocks of
    // samples, each block from its place in every input's stream: the work
    // is shared evenly, whatever the number of inputs.
    std::vector<std::uint64_t> arranged(inputs);
    parallel_blocks(inputs, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) {
            RandomStream stream(study.seed, j);
            arranged[j] = method.arrange(stream, n, set.ranks[j]);
            set.columns[j] = large_vector<double>(n);
        }
    });
    parallel_blocks(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t j = 0; j < inputs; ++j) {
            RandomStream stream(study.seed, j);
            stream.skip(arranged[j] + begin);
            method.fill(study.random[j].distribution, stream, begin, end, n, set.ranks[j], set.columns[j], advance);
        }
    });
    if (method.ranks_by_sorting)
        parallel_blocks(inputs, threads, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t j = begin; j < end; ++j)
                set.ranks[j] = ranks_of(set.columns[j]);
        });
    if (!study.score_correlation.inputs.empty()) {
        progress.phase("correlating", 0);
        impose_rank_correlations(study, set, threads);
    }
    return set;
}

}  // namespace dur::host
