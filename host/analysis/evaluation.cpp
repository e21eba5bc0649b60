/*
 * Runs a study's model over its samples on several threads and reduces the results to failure and
 * NaN counts per time, input moments and one sorted ordering of the results. A depth export is
 * called once per time of the grid and counted on the spot, while another export is called once
 * per sample and its counts are read off the sorted results. The remaining functions work around
 * that pass: cut_to_precision shortens the sample set and so belongs before it, while
 * depth_margins and every_result_nan read the Evaluation it returns. inputs_making_nan makes calls
 * of its own to explain NaN results.
 */
#include "analysis/evaluation.h"

#include <algorithm>
#include <cmath>

#include "platform/large_vector.h"
#include "platform/parallel.h"
#include "plugins/failure_rule.h"
#include "probability/normal.h"
#include "probability/ranks.h"
#include "sampling/sample_reader.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {


// P(failed by t) under the weights, for a result that fails once t reaches
// it: the weights cumulated in the order of the results.
void weigh_initiation_times(Evaluation& ev, ResultKind kind, const std::vector<double>& result,
                            const std::vector<double>& weights, const std::vector<double>& times)
{
    // NaN results and samples without weight are dropped, so the total weight at the end covers
    // the samples with a result only.
    std::vector<std::pair<double, double>> weighed;  // (ti, weight)
    for (std::size_t i = 0; i < result.size(); ++i)
        if (!std::isnan(result[i]) && weights[i] > 0.0)
            weighed.emplace_back(result[i], weights[i]);
    std::sort(weighed.begin(), weighed.end());
    // The leading zero makes the number of failed results the index of their summed weight. With
    // results 12, 30, 35 and weights 0.5, 0.2, 0.3 the sums are 0, 0.5, 0.7, 1.0; at t = 20 one
    // result has failed, which reads 0.5 out of a valid 1.0. With nothing weighed, both values are
    // 0.
    std::vector<double> cumulated(weighed.size() + 1, 0.0);
    for (std::size_t i = 0; i < weighed.size(); ++i)
        cumulated[i + 1] = cumulated[i] + weighed[i].second;
    for (double t : times) {
        // The binary search needs the failed results to come first, which holds because the pairs
        // are sorted ascending and a smaller result fails no later than a larger one.
        const auto below = std::partition_point(weighed.begin(), weighed.end(), [&](const auto& result_weight) {
            return has_failed(kind, result_weight.first, t, 0.0);
        });
        ev.weighted_failures.push_back(cumulated[static_cast<std::size_t>(below - weighed.begin())]);
        ev.weighted_valid.push_back(cumulated.back());
    }
}

}  // namespace

// With `weights`, entry i must belong to sample i. Threads write to slots of their own, by sample,
// by block or by thread number, so the loop takes no lock; the merging below starts once the
// parallel part has returned.
Evaluation evaluate(const Study& study, const SampleSet& samples, const ModelFn& f, const std::vector<double>& times,
                    unsigned threads, Progress& progress, const std::vector<double>* weights)
{
    const std::size_t n = samples.count;
    const ExportInfo& info = *study.export_info;
    const bool depth = info.kind == ResultKind::depth;
    Evaluation ev;
    std::vector<double> result = large_vector<double>(n);
    // Progress in calls: a depth sample makes one per time of the grid.
    const std::uint64_t calls_per_sample = depth ? times.size() : 1;
    progress.phase("evaluating", static_cast<std::uint64_t>(n) * calls_per_sample);

    // Integer counts per thread, summed afterwards: the totals do not
    // depend on how the samples were split.
    threads = std::max(1u, threads);
    std::vector<std::vector<std::uint64_t>> failures(threads, std::vector<std::uint64_t>(times.size(), 0));
    std::vector<std::vector<std::uint64_t>> nans(threads, std::vector<std::uint64_t>(times.size(), 0));
    // Weighted sums per thread: the same split, so the same bits, for the
    // same number of threads.
    const std::size_t weighted = weights != nullptr && depth ? times.size() : 0;
    std::vector<std::vector<double>> weighted_failures(threads, std::vector<double>(weighted, 0.0));
    std::vector<std::vector<double>> weighted_valid(threads, std::vector<double>(weighted, 0.0));

    // Whole blocks of samples to a thread, so that each block's moments are
    // taken where its values are made.
    const std::size_t inputs = samples.inputs.size();
    // Rounded up, so a last, partly filled block is kept; `end` is cut to n for the same reason.
    const std::size_t blocks = (n + moment_block - 1) / moment_block;
    std::vector<BlockMoments> moments(blocks * inputs);
    std::vector<BlockMoments> weighted_moments(weights != nullptr ? blocks * inputs : 0);
    // A run asked of the reader is up to moment_block values long and has to fit in one of its
    // blocks.
    static_assert(moment_block <= SampleReader::block_length);
    parallel_blocks(blocks, threads, [&](unsigned t, std::size_t first_block, std::size_t last_block) {
        const std::size_t begin = first_block * moment_block;
        const std::size_t end = std::min(n, last_block * moment_block);
        SampleReader reader(study, samples, end);
        std::vector<double> v(study.fixed.size());
        std::vector<double> fresh(study.fixed.size());
        // Positions count from 1. An export that is not a depth may have no cover or time, and
        // then these indices mean nothing; its branch continues before either is used.
        const std::size_t cover = static_cast<std::size_t>(info.cover_position - 1);
        const std::size_t time = static_cast<std::size_t>(info.time_position - 1);
        for (std::size_t i = begin; i < end; ++i) {
            // `begin` is a multiple of moment_block, so the thread meets the start of each block
            // it was given and fills that block's row of `inputs` moments exactly once.
            if (i % moment_block == 0) {
                const std::size_t count = std::min(n - i, moment_block);
                for (std::size_t j = 0; j < inputs; ++j) {
                    const double* x = reader.run(j, i, count);
                    moments[i / moment_block * inputs + j] = moments_of(x, count);
                    if (weights != nullptr)
                        weighted_moments[i / moment_block * inputs + j] =
                            weighted_moments_of(x, weights->data() + i, count);
                }
            }
            // A depth sample reports its whole grid of calls at once; the cheaper single-call
            // samples are reported in batches of progress_every.
            if ((i - begin + 1) % progress_every == 0 || depth)
                progress.advance(depth ? calls_per_sample : progress_every);
            if (!depth) {
                reader.fill(i, v);
                result[i] = f(0, v.data());
                continue;
            }
            reader.fill(i, fresh);
            for (std::size_t k = 0; k < times.size(); ++k) {
                // The model may overwrite its input vector, so it is restored from `fresh` before
                // each time. The cover is read from `fresh` as well, never from the vector the
                // model was given.
                v = fresh;
                v[time] = times[k];
                const double x = f(0, v.data());
                // A NaN is counted apart and never as a failure, so the valid samples at a time
                // are n less its NaN count.
                if (std::isnan(x))
                    ++nans[t][k];
                else if (has_failed(info.kind, x, times[k], fresh[cover]))
                    ++failures[t][k];
                // The weight enters the valid sum whether or not the sample failed, which makes
                // weighted_failures over weighted_valid the weighted failure probability at that
                // time.
                if (weighted > 0 && !std::isnan(x)) {
                    const double w = (*weights)[i];
                    weighted_valid[t][k] += w;
                    if (has_failed(info.kind, x, times[k], fresh[cover]))
                        weighted_failures[t][k] += w;
                }
                // Only the depth at the last time is kept per sample; depth_margins relies on this
                // when it is asked for that time.
                if (k + 1 == times.size())
                    result[i] = x;
            }
        }
    });

    ev.sampled_inputs = input_moments(moments, inputs);
    if (weights != nullptr)
        ev.weighted_inputs = input_moments(weighted_moments, inputs);

    // This has to come before the ordering, which takes over the storage of `result`; the weights
    // can be paired with the results only while these are still in sample order.
    if (weights != nullptr && !depth)
        weigh_initiation_times(ev, info.kind, result, *weights, times);
    progress.phase("sorting", 0);
    ev.results = ordering_of(std::move(result), threads);

    ev.failures.assign(times.size(), 0);
    ev.nan_results.assign(times.size(), 0);
    if (depth) {
        for (unsigned t = 0; t < threads; ++t)
            for (std::size_t k = 0; k < times.size(); ++k) {
                ev.failures[k] += failures[t][k];
                ev.nan_results[k] += nans[t][k];
            }
        // Calls that gave NaN are included, since they were spent too.
        ev.calls = static_cast<std::uint64_t>(n) * times.size();
        if (weighted > 0) {
            ev.weighted_failures.assign(times.size(), 0.0);
            ev.weighted_valid.assign(times.size(), 0.0);
            for (unsigned t = 0; t < threads; ++t)
                for (std::size_t k = 0; k < times.size(); ++k) {
                    ev.weighted_failures[k] += weighted_failures[t][k];
                    ev.weighted_valid[k] += weighted_valid[t][k];
                }
        }
    } else {
        // A result that fails once t reaches it (an initiation time, a
        // limit state at t = 0): the failures by t lead the sorted results.
        const std::vector<double>& sorted = ev.results.sorted;
        // The sorted results leave out the NaNs, so the difference in length is their number, and
        // it is the same at every time. With n = 4, sorted results 8, 15, 40 and t = 20, the
        // search gives 2 failures and 1 NaN.
        const std::uint64_t nan = n - sorted.size();
        for (std::size_t k = 0; k < times.size(); ++k) {
            const double t = times[k];
            ev.failures[k] = static_cast<std::uint64_t>(
                std::partition_point(sorted.begin(), sorted.end(),
                                     [&](double x) { return has_failed(info.kind, x, t, 0.0); }) -
                sorted.begin());
            ev.nan_results[k] = nan;
        }
        ev.calls = n;
    }
    return ev;
}

// Changes `samples` in place, so anything computed from the full set beforehand no longer matches
// it. If the target is never met, the whole set is used and `reached` stays false.
Precision cut_to_precision(const Study& study, SampleSet& samples, const ModelFn& f, double last_time,
                           unsigned threads, Progress& progress)
{
    // Big enough to keep every thread busy, small enough to stop close to
    // the target.
    constexpr std::size_t block = 4096;
    const ExportInfo& info = *study.export_info;
    const bool depth = info.kind == ResultKind::depth;
    const std::size_t n = samples.count;
    progress.phase("sampling to the target precision", n);
    Precision precision;
    std::uint64_t failures = 0, valid = 0;
    std::size_t used = 0;
    // One char per flag rather than vector<bool>, whose packed bits would have neighbouring
    // samples on different threads writing to the same memory. The slots are reused from block to
    // block.
    std::vector<char> failed(block), counted(block);
    while (used < n && !precision.reached) {
        // The target is tested between blocks only, so the count kept is a multiple of 4096 or n
        // itself: with n = 10000 the possible stops are 4096, 8192 and 10000.
        const std::size_t end = std::min(n, used + block);
        // `begin` and `stop` count from the start of the block, while the reader wants sample
        // numbers in the whole set, hence the offset `used`.
        parallel_blocks(end - used, std::max(1u, threads), [&](unsigned, std::size_t begin, std::size_t stop) {
            SampleReader reader(study, samples, used + stop);
            std::vector<double> v(study.fixed.size());
            for (std::size_t k = begin; k < stop; ++k) {
                reader.fill(used + k, v);
                // A model without a cover (a limit state) has position 0 there.
                const double cover = depth ? v[static_cast<std::size_t>(info.cover_position - 1)] : 0.0;
                if (depth)
                    v[static_cast<std::size_t>(info.time_position - 1)] = last_time;
                const double x = f(0, v.data());
                counted[k] = !std::isnan(x);
                failed[k] = has_failed(info.kind, x, last_time, cover);
            }
        });
        // Tallied on one thread after the parallel part, which spares the counters any sharing.
        // NaN samples enter neither count, although their calls are charged below.
        for (std::size_t k = 0; k < end - used; ++k) {
            valid += counted[k] != 0;
            failures += counted[k] != 0 && failed[k] != 0;
        }
        precision.calls += end - used;
        progress.advance(end - used);
        used = end;
        const double p = valid > 0 ? static_cast<double>(failures) / static_cast<double>(valid) : 0.0;
        precision.reached = monte_carlo_cov(p, static_cast<double>(valid)) <= study.target_cov;
    }
    // Monte Carlo's values do not depend on their ranks, which are taken
    // anew among the samples kept.
    samples.count = used;
    // Ranks taken among n samples could exceed the number kept, so they are rebuilt for each
    // input. An input without stored draws has nothing to shorten.
    for (std::size_t j = 0; j < samples.inputs.size(); ++j) {
        SampledInput& input = samples.inputs[j];
        if (!input.draws.empty())
            input.draws.resize(used);
        input.ranks = ranks_of(samples.column(j, threads), threads);
    }
    return precision;
}

// A negative margin means the depth has passed the cover: a cover of 50 and a depth of 62 give
// -12. `ev` must come from the same samples, in the same order, with `last_time` as the last time
// of its grid.
std::vector<double> depth_margins(const Study& study, const SampleSet& samples, const ModelFn& f,
                                  const Evaluation& ev, double t, double last_time, unsigned threads,
                                  std::uint64_t& calls)
{
    const ExportInfo& info = *study.export_info;
    const auto cover = static_cast<std::size_t>(info.cover_position - 1);
    const auto time = static_cast<std::size_t>(info.time_position - 1);
    std::vector<double> margins = large_vector<double>(samples.count);
    // The comparison is exact on purpose: the stored depths hold for that very time, and a time
    // even slightly different needs its own calls.
    const bool evaluated = t == last_time;
    parallel_blocks(samples.count, std::max(1u, threads), [&](unsigned, std::size_t begin, std::size_t end) {
        SampleReader reader(study, samples, end);
        std::vector<double> v(study.fixed.size());
        for (std::size_t i = begin; i < end; ++i) {
            reader.fill(i, v);
            // Read before the model is called, since the call may write into `v`.
            const double c = v[cover];
            v[time] = t;
            margins[i] = c - (evaluated ? ev.results.value(i) : f(0, v.data()));
        }
    });
    // Added once after the parallel part, so the threads do not touch the caller's counter.
    if (!evaluated)
        calls += samples.count;
    return margins;
}

// The ranks cover the NaN samples too, so their number is the full sample count. An empty grid or
// an empty sample set also gives true.
bool every_result_nan(const Evaluation& ev)
{
    const std::uint64_t n = ev.results.ranks.size();
    return std::all_of(ev.nan_results.begin(), ev.nan_results.end(), [n](std::uint64_t k) { return k == n; });
}

// Useful when the first sample itself gives NaN, which is not checked here: if it gave a number,
// inputs that have no part in any NaN would be listed. It needs at least one sample and, for a
// depth export, a non-empty `times`.
std::string inputs_making_nan(const Study& study, const SampleSet& samples, const ModelFn& f,
                              const std::vector<double>& times)
{
    const ExportInfo& info = *study.export_info;
    std::vector<double> first(study.fixed.size());
    SampleReader(study, samples, 1).fill(0, first);
    if (info.kind == ResultKind::depth)
        first[static_cast<std::size_t>(info.time_position - 1)] = times.back();
    JoinedNames found;
    for (const InputRow& row : info.layout) {
        const auto index = static_cast<std::size_t>(row.position - 1);
        // A new copy per input undoes the previous replacement and whatever the model wrote, so
        // exactly one input differs from the first sample.
        std::vector<double> v = first;
        // An input already at its reference value would only repeat the first sample's call.
        if (v[index] == row.reference)
            continue;
        v[index] = row.reference;
        if (std::isnan(f(0, v.data())))
            continue;
        // A random input carries its own line number; for another input the line comes from the
        // study's table of given values.
        const RandomInput* random = study.random_at(row.position);
        const int line = random != nullptr ? random->line : study.given_at[index];
        found.add(std::string(row.symbol) + " (line " + std::to_string(line) + ")");
    }
    return found.text();
}

}  // namespace dur::host
