#include "sampling/sampler.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <boost/math/distributions/normal.hpp>

#include "probability/cholesky.h"
#include "platform/host_error.h"
#include "platform/large_vector.h"
#include "platform/parallel.h"
#include "probability/ranks.h"

namespace dur::host {
namespace {

// Streams: input j draws from stream j; its Iman-Conover scores from stream
// score_stream + j. Alternatives compared on common random numbers give an
// input its stream by name (Study::input_streams), and its scores follow
// it: an input added before the correlated ones moves none of their draws.
constexpr std::uint64_t score_stream = 0x10000;

// Iman-Conover: reorder the values of the correlated inputs so that their
// rank correlations approach the targets, leaving each column's values (and
// so its distribution and stratification) as drawn. The values stay where
// they are made: an input's new order is its new ranks, and the draw each
// sample now takes its value from.
void impose_rank_correlations(const Study& study, SampleSet& set, unsigned threads, const Progress& progress)
{
    const ScoreCorrelation& target = study.score_correlation;
    if (target.inputs.empty())
        return;
    const std::vector<std::size_t>& involved = target.inputs;
    const std::size_t k = involved.size();
    const Matrix& p = target.factor;

    // Van der Waerden scores, randomly permuted per column: input c's score
    // of sample i is scores[order[c][i]].
    const std::size_t n = set.count;
    const boost::math::normal_distribution<double> standard;
    std::vector<double> scores = large_vector<double>(n);
    parallel_blocks(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            scores[i] = boost::math::quantile(standard, static_cast<double>(i + 1) / static_cast<double>(n + 1));
    });
    progress.checkpoint();
    std::vector<std::vector<std::uint32_t>> order(k);
    parallel_blocks(k, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            RandomStream stream(study.seed, score_stream + study.stream_of(involved[c]));
            order[c] = stream.permutation(n);
        }
    });
    progress.checkpoint();
    // The first input's permutation is then its ranks (the scores rise
    // strictly), which its target scores share, as shown below.
    const bool scores_rise = std::adjacent_find(scores.begin(), scores.end(), std::greater_equal<>()) == scores.end();
    // Their actual correlation E, factored, is undone and the target put on:
    // S* = S (P Q^-1)^T with E = Q Q^T. Each sum in the samples' order, a
    // pair to a thread.
    Matrix e(k, std::vector<double>(k, 0.0));
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b <= a; ++b)
            pairs.emplace_back(a, b);
    parallel_blocks(pairs.size(), threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t q = begin; q < end; ++q) {
            const auto [a, b] = pairs[q];
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                sum += scores[order[a][i]] * scores[order[b][i]];
            e[a][b] = e[b][a] = sum;
        }
    });
    progress.checkpoint();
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
    // Input c's target scores need the scores of inputs 0 .. c: the last
    // input first, so that each permutation can go once its input is done.
    for (std::size_t c = k; c-- > 0;) {
        std::vector<std::uint32_t> rank;
        if (c == 0 && first_ranks_known) {
            rank = std::move(order[0]);
        } else {
            std::vector<double> target_scores = large_vector<double>(n);
            parallel_blocks(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    double x = 0.0;
                    for (std::size_t m = 0; m <= c; ++m)
                        x += t[c][m] * scores[order[m][i]];
                    target_scores[i] = x;
                }
            });
            progress.checkpoint();
            rank = ranks_of(std::move(target_scores), threads);
            progress.checkpoint();
        }
        order[c] = std::vector<std::uint32_t>();
        if (c == 0)
            scores = std::vector<double>();
        // The value of rank r came from the draw that had rank r; sample i
        // now takes the value of rank rank[i].
        SampledInput& input = set.inputs[involved[c]];
        std::vector<std::uint32_t> draw_of_rank = large_vector<std::uint32_t>(n);
        parallel_blocks(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                draw_of_rank[input.ranks[i]] = static_cast<std::uint32_t>(i);
        });
        input.draws = large_vector<std::uint32_t>(n);
        parallel_blocks(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                input.draws[i] = draw_of_rank[rank[i]];
        });
        input.ranks = std::move(rank);
    }
}

}  // namespace

SampleSet draw_samples(const Study& study, unsigned threads, Progress& progress)
{
    const std::size_t n = study.samples;
    const std::size_t inputs = study.random.size();
    const SamplingMethod& method = *study.method;
    SampleSet set;
    set.count = n;
    set.arranged = n;
    set.method = &method;
    for (std::size_t j = 0; j < inputs; ++j)
        set.inputs.push_back({study.random[j].distribution,
                              RandomStream(study.seed, study.stream_of(j)), {},
                              {}});
    progress.phase("sampling", static_cast<std::uint64_t>(n) * inputs);
    // What each column's method fixes first; the values are made from there
    // whenever they are read. The correlated inputs come first, so that the
    // rank correlations work beside their columns alone.
    const std::vector<std::size_t>& correlated = study.score_correlation.inputs;
    std::vector<std::size_t> others;
    for (std::size_t j = 0; j < inputs; ++j)
        if (std::find(correlated.begin(), correlated.end(), j) == correlated.end())
            others.push_back(j);
    const std::vector<std::size_t>* const groups[] = {&correlated, &others};
    for (const std::vector<std::size_t>* group : groups) {
        parallel_blocks(group->size(), threads, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t g = begin; g < end; ++g) {
                SampledInput& input = set.inputs[(*group)[g]];
                method.arrange(input.stream, n, input.ranks);
                progress.advance(n);
            }
        });
        if (method.ranks_by_sorting)
            for (std::size_t j : *group) {
                set.inputs[j].ranks = ranks_of(set.column(j, threads), threads);
                progress.checkpoint();
            }
        if (group == &correlated && !correlated.empty()) {
            progress.phase("correlating", 0);
            impose_rank_correlations(study, set, threads, progress);
            progress.phase("sampling", static_cast<std::uint64_t>(n) * others.size());
        }
    }
    return set;
}

}  // namespace dur::host
