/*
 * Turns a study and its model function into a limit state in the standard normal space and hands
 * that to the FORM, SORM and sampling routines. Each analysis builds its StandardSpace from the
 * study's marginals and copula, then wraps the function from limit_state_of in a LimitState over
 * that space. The time loop runs FORM first, because the partial factors, SORM and importance
 * sampling all start from its design point.
 */
#include "analysis/reliability_analysis.h"

#include <cmath>

#include "analysis/evaluation.h"
#include "plugins/failure_rule.h"

namespace dur::host {
namespace {

// The characteristic value of an input for its partial factor: the 5 %
// fractile of one whose increase makes failure less likely, the 95 %
// fractile otherwise.
constexpr double low_fractile = 0.05;
constexpr double high_fractile = 0.95;

}  // namespace

// g of the random inputs at time t; the deterministic ones as the study
// fixes them. A fresh vector per call: the carbonation plug-ins write into
// theirs.
LimitState::Function limit_state_of(const Study& study, const ModelFn& f, double t)
{
    // The returned function holds study and f by reference, so both must outlive it; t is copied.
    return [&study, f, t](const std::vector<double>& x) {
        const ExportInfo& info = *study.export_info;
        std::vector<double> v = study.fixed;
        // Positions count from 1, so an input at position 3 goes to v[2].
        for (std::size_t j = 0; j < study.random.size(); ++j)
            v[static_cast<std::size_t>(study.random[j].row.position - 1)] = x[j];
        // Only a depth takes t as a model input; for the other kinds t goes to failure_margin
        // alone, with a cover of 0.
        if (info.kind != ResultKind::depth)
            return failure_margin(info.kind, f(0, v.data()), t, 0.0);
        const double cover = v[static_cast<std::size_t>(info.cover_position - 1)];
        v[static_cast<std::size_t>(info.time_position - 1)] = t;
        return failure_margin(info.kind, f(0, v.data()), t, cover);
    };
}

// The pointers refer into study.random, in its order, and dangle if that vector is reallocated or
// destroyed.
std::vector<const Distribution*> marginals_of(const Study& study)
{
    std::vector<const Distribution*> marginals;
    for (const RandomInput& ri : study.random)
        marginals.push_back(&ri.distribution);
    return marginals;
}

FormResult form_at(const Study& study, const ModelFn& f, double t, const std::vector<double>& start)
{
    const StandardSpace space(marginals_of(study), study.copula);
    LimitState g(limit_state_of(study, f, t), space);
    return form(g, start);
}

ProbabilityEstimate sample_to_precision(const Study& study, const ModelFn& f)
{
    const StandardSpace space(marginals_of(study), study.copula);
    LimitState g(limit_state_of(study, f, 0.0), space);
    return monte_carlo(g, {.seed = study.seed, .max_calls = study.samples, .target_cov = study.target_cov});
}

std::vector<ReliabilityAtTime> reliability_analysis(const Study& study, const ModelFn& f,
                                                    const std::vector<double>& times, Progress& progress)
{
    const StandardSpace space(marginals_of(study), study.copula);
    progress.phase("FORM", times.size());
    std::vector<ReliabilityAtTime> results;
    // The origin of the standard space, where every input is at its median.
    std::vector<double> start(study.random.size(), 0.0);
    for (double t : times) {
        LimitState g(limit_state_of(study, f, t), space);
        ReliabilityAtTime r;
        r.t = t;
        r.form = form(g, start);
        // Without convergence the time keeps its FORM result but gets no partial factors, SORM or
        // importance sampling, and the next search starts from the last converged point.
        if (r.form.converged) {
            start = r.form.u;
            for (std::size_t j = 0; j < study.random.size(); ++j) {
                const double fractile = r.form.alpha[j] < 0.0 ? low_fractile : high_fractile;
                // With a negative alpha, a design value of 40 over a 5 % fractile of 50 gives 0.8.
                r.partial_factors.push_back(r.form.x[j] / study.random[j].distribution.quantile(fractile));
            }
            if (study.analyses.sorm) {
                r.sorm = sorm(g, r.form);
                r.has_sorm = true;
            }
            if (study.analyses.importance) {
                r.importance = importance_sampling(
                    g, r.form.u, {.seed = study.seed, .max_calls = study.samples, .target_cov = study.target_cov},
                    r.form.beta < 0.0);
                r.has_importance = true;
            }
        }
        results.push_back(std::move(r));
        progress.advance(1);
    }
    return results;
}

}  // namespace dur::host
