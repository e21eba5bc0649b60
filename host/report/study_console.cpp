// The console's account of a study: the run, Pf and beta at a few times,
// the crossing of the target, FORM's design point, what the evidence
// changed, and where the results are.
#include "report/study_console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "platform/number_text.h"
#include "report/sobol_plot.h"

namespace dur::host {

std::string format_beta(double beta)
{
    char text[32];
    if (std::isnan(beta))
        return "-";
    if (std::isinf(beta))
        return beta > 0 ? "inf" : "-inf";
    std::snprintf(text, sizeof text, "%.3f", beta);
    return text;
}

namespace {

// Eight digits tell 1 from 0.99999999: enough for any sample size. "-"
// where there is none (every call gave NaN).
std::string format_probability(double pf)
{
    if (std::isnan(pf))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", pf);
    return text;
}

// FORM's answer at one time: beta, then each input's design value and
// importance, largest first.
void print_design_point(const Study& study, const ReliabilityAtTime& at)
{
    if (study.export_info->kind == ResultKind::limit_state)
        std::printf("FORM: beta = %.4f after %d iterations, %llu calls\n", at.form.beta, at.form.iterations,
                    static_cast<unsigned long long>(at.form.calls));
    else
        std::printf("FORM at t = %g years: beta = %.3f after %d iterations, %llu calls\n", at.t, at.form.beta,
                    at.form.iterations, static_cast<unsigned long long>(at.form.calls));
    std::vector<std::size_t> order(study.random.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return std::abs(at.form.alpha[a]) > std::abs(at.form.alpha[b]); });
    std::printf("  %-8s %14s %8s %12s\n", "input", "design value", "alpha^2", "x* / xk");
    for (std::size_t j : order)
        std::printf("  %-8s %14.6g %8.3f %12.3f\n", study.random[j].row.symbol, at.form.x[j],
                    at.form.alpha[j] * at.form.alpha[j], at.partial_factors[j]);
}

// What the evidence changed: the residual service life, or why nothing is
// said of it.
void print_updated(const StudyReport& report)
{
    if (!report.updated)
        return;
    const UpdatedResults& u = *report.updated;
    const Study& study = *report.study;
    std::printf("updated with %zu items of evidence (the last inspection at %g years): %.0f effective samples of %zu\n",
                study.evidence.size(), u.last_inspection, u.effective_samples, report.used_samples);
    if (u.particles > 0) {
        double low = 1.0, high = 0.0;
        for (const TemperingStage& stage : u.stages) {
            low = std::min(low, stage.acceptance);
            high = std::max(high, stage.acceptance);
        }
        std::printf("posterior sampling: %zu particles in %zu tempering stages", u.particles, u.stages.size());
        if (!u.stages.empty())
            std::printf(" (acceptance %.2f to %.2f)", low, high);
        std::printf(", %llu calls\n", static_cast<unsigned long long>(u.posterior_calls));
    }
    if (std::isfinite(u.log_evidence))
        std::printf("log marginal likelihood of the evidence: %.4f (%s)\n", u.log_evidence, u.method);
    if (u.collapsed) {
        std::printf("warning: %s; the updated results are left empty\n", withheld_because(u).c_str());
        return;
    }
    if (!u.end_of_service)
        std::printf("residual service life: more than %g years (the updated beta stays above the target %g up to "
                    "t = %g years)\n",
                    std::max(0.0, report.curve.back().t - u.last_inspection), study.target_beta, report.curve.back().t);
    else if (*u.residual_service_life() == 0.0)
        std::printf("residual service life: none (the updated beta is below the target %g at the last inspection, "
                    "t = %g years)\n",
                    study.target_beta, u.last_inspection);
    else
        std::printf("residual service life: %g years (the updated beta falls below the target %g at t = %g years)\n",
                    *u.residual_service_life(), study.target_beta, *u.end_of_service);
}

// Calls that reported inadmissible inputs, and results that were NaN.
void print_call_warnings(const StudyReport& report)
{
    if (report.reporting_calls > 0 && !report.logs.empty())
        std::printf("%llu calls reported inadmissible inputs (see %s)\n",
                    static_cast<unsigned long long>(report.reporting_calls), report.logs.front().c_str());
    if (report.nan_results > 0)
        std::printf("warning: %llu samples gave NaN results; they are left out of Pf\n",
                    static_cast<unsigned long long>(report.nan_results));
}

// Sobol indices of the result, largest total first, and subset
// simulation's Pf where it ran.
void print_sobol_and_subset(const StudyReport& report)
{
    const Study& study = *report.study;
    if (report.sobol) {
        const SobolOutput& o = report.sobol->result;
        std::vector<const SobolIndex*> order;
        for (const SobolIndex& index : o.indices)
            order.push_back(&index);
        std::stable_sort(order.begin(), order.end(), [](const SobolIndex* a, const SobolIndex* b) {
            return (std::isnan(a->total) ? -1.0 : a->total) > (std::isnan(b->total) ? -1.0 : b->total);
        });
        std::printf("Sobol indices of %s (%s, %zu samples), first order / total:\n", o.of.c_str(),
                    sobol_estimator_name(study.sobol.estimator), study.sobol.samples);
        for (const SobolIndex* index : order)
            std::printf("  %-16s %7.3f  %7.3f\n", sobol_group_name(study, *index).c_str(), index->first,
                        index->total);
        if (report.sobol->grouped)
            std::printf("  (inputs that the study correlates are indexed as one group)\n");
    }
    if (report.subset.empty())
        return;
    const bool timed = study.export_info->kind != ResultKind::limit_state;
    const SubsetAtTime& last = report.subset.back();
    if (last.result.finished)
        std::printf("subset simulation%s: Pf = %.6g, beta = %.4f, CoV %.3f from %llu calls in %zu levels\n",
                    timed ? (" at " + format_number(last.t) + " years").c_str() : "", last.result.pf,
                    last.result.beta, last.result.cov, static_cast<unsigned long long>(last.result.calls),
                    last.result.levels.size());
    std::size_t unfinished = 0;
    for (const SubsetAtTime& at : report.subset)
        unfinished += !at.result.finished;
    if (unfinished > 0)
        std::printf("warning: subset simulation did not reach failure at %zu of %zu times (%s); no Pf is given "
                    "there\n",
                    unfinished, report.subset.size(), report.subset.back().result.finished
                                                          ? "see summary.json"
                                                          : report.subset.back().result.stopped_because.c_str());
}

// The member: its extent at the last time, and when each threshold's
// exceedance passes the target Pf.
void print_member(const StudyReport& report)
{
    if (!report.member)
        return;
    const Study& study = *report.study;
    const MemberResults& m = *report.member;
    const FieldGrid& grid = study.member->covariance.grid;
    const ExtentPoint& last = m.curve.back();
    const bool timed = study.export_info->kind != ResultKind::limit_state;
    std::printf("member: %zu x %zu cells, %zu realisations (%s)\n", grid.columns, grid.rows, m.realisations,
                field_method_name(m.plan.method));
    std::printf("extent%s: mean %.4g, sd %.4g, 95 %% of realisations at most %.4g\n",
                timed ? (" at " + format_number(last.t) + " years").c_str() : "", last.extent.mean, last.extent.sd,
                last.extent.q95);
    const std::vector<double>& thresholds = study.member->extent_thresholds;
    for (std::size_t j = 0; j < thresholds.size(); ++j) {
        if (!timed)
            std::printf("P(extent > %g) = %.4g\n", thresholds[j], last.exceed[j]);
        else if (m.first_exceeding[j])
            std::printf("P(extent > %g) exceeds the target Pf %.4g at t = %g years\n", thresholds[j], m.target_pf,
                        *m.first_exceeding[j]);
        else
            std::printf("P(extent > %g) stays below the target Pf %.4g up to t = %g years\n", thresholds[j],
                        m.target_pf, last.t);
    }
    if (m.nan_cells > 0)
        std::printf("warning: up to %llu cells of a realisation gave NaN results; the extent is their share of the "
                    "others\n",
                    static_cast<unsigned long long>(m.nan_cells));
}

}  // namespace

void print_console_summary(const StudyReport& report, const std::vector<double>& times, const std::string& plots)
{
    const Study& study = *report.study;
    if (report.precision)
        std::printf("%s, %zu of at most %zu samples (%s): the target CoV %g at the last time %s\n",
                    study.export_info->name, report.used_samples, study.samples, study.method->name, study.target_cov,
                    report.precision->reached ? "is reached" : "is NOT reached");
    std::printf("%s, %zu samples (%s), %zu random inputs, %u threads, %.2f s\n", study.export_info->name,
                report.sampled ? report.used_samples : study.samples, study.method->name, study.random.size(),
                report.threads, report.elapsed_seconds);
    const bool form = has_form(report), sorm = has_sorm(report);
    if (study.export_info->kind == ResultKind::limit_state) {
        if (report.probability) {
            const ProbabilityEstimate& p = *report.probability;
            std::printf("Pf = %s, beta = %s (95 %% band %.6g to %.6g, CoV %.3f) from %llu calls%s\n",
                        format_probability(p.pf).c_str(),
                        format_beta(p.beta).c_str(), p.pf_low, p.pf_high, p.cov,
                        static_cast<unsigned long long>(p.calls),
                        study.target_cov > 0.0 && report.probability && !report.sampled
                            ? (p.target_reached ? ", target CoV reached" : ", target CoV NOT reached")
                            : "");
        }
        if (form && report.reliability.front().form.converged) {
            const ReliabilityAtTime& r = report.reliability.front();
            print_design_point(study, r);
            if (r.has_sorm && sorm_applies(r.sorm))
                std::printf("SORM: beta = %.4f (Breitung), %.4f (Hohenbichler-Rackwitz), %.4f (Tvedt)\n",
                            r.sorm.beta_breitung, r.sorm.beta_hohenbichler, r.sorm.beta_tvedt);
            else if (r.has_sorm)
                std::printf("warning: SORM does not apply here (FORM's beta %.4f is not above 0, where its "
                            "formulas hold): no SORM result is given\n", r.form.beta);
            if (r.has_importance)
                std::printf("importance sampling: Pf = %.6g, beta = %.4f, CoV %.3f from %llu calls\n",
                            r.importance.pf, r.importance.beta, r.importance.cov,
                            static_cast<unsigned long long>(r.importance.calls));
        } else if (form) {
            std::printf("warning: FORM did not converge; no FORM result is given\n");
        }
        print_sobol_and_subset(report);
        print_member(report);
        print_call_warnings(report);
        std::printf("results: %s\n%s\n", report.folder.c_str(), plots.c_str());
        return;
    }
    std::printf("  %8s", "t (y)");
    if (report.sampled)
        std::printf("  %12s  %8s", "Pf", "beta");
    if (form)
        std::printf("  %9s", "beta FORM");
    if (sorm)
        std::printf("  %9s", "beta SORM");
    const bool updated = report.updated && !report.updated->collapsed;
    if (updated)
        std::printf("  %12s  %8s", "Pf updated", "beta upd");
    std::printf("\n");
    const std::size_t rows = times.size();
    const std::size_t shown = std::min<std::size_t>(rows, 6);
    for (std::size_t s = 0; s < shown; ++s) {
        const std::size_t k = shown == 1 ? 0 : s * (rows - 1) / (shown - 1);
        std::printf("  %8g", times[k]);
        if (report.sampled) {
            const CurvePoint& c = report.curve[k];
            // Eight digits tell 1 from 0.99999999: enough for any sample size.
            std::printf("  %12s  %8s", format_probability(c.pf).c_str(), format_beta(c.beta).c_str());
        }
        if (form) {
            const FormResult& f = report.reliability[k].form;
            std::printf("  %9s", f.converged ? format_beta(f.beta).c_str() : "-");
        }
        if (sorm) {
            const ReliabilityAtTime& r = report.reliability[k];
            std::printf("  %9s", r.has_sorm ? format_beta(r.sorm.beta_breitung).c_str() : "-");
        }
        if (updated) {
            const UpdatedCurvePoint& c = report.updated->curve[k];
            std::printf("  %12s  %8s", format_probability(c.pf).c_str(), format_beta(c.beta).c_str());
        }
        std::printf("\n");
    }
    if (report.sampled) {
        if (report.first_below_target)
            std::printf("beta falls below the target %g at t = %g years\n", study.target_beta,
                        *report.first_below_target);
        else
            std::printf("beta stays above the target %g up to t = %g years\n", study.target_beta, times.back());
    }
    if (form) {
        std::size_t unconverged = 0;
        for (const ReliabilityAtTime& r : report.reliability)
            unconverged += !r.form.converged;
        if (const ReliabilityAtTime* shown_point = shown_design_point(report))
            print_design_point(study, *shown_point);
        if (unconverged > 0)
            std::printf("warning: FORM did not converge at %zu of %zu times; no FORM result is given there\n",
                        unconverged, report.reliability.size());
        if (const std::size_t outside = sorm_outside_domain(report); outside > 0)
            std::printf("warning: SORM does not apply at %zu of %zu times (FORM's beta is not above 0 there, "
                        "where its formulas hold); no SORM result is given there\n",
                        outside, report.reliability.size());
    }
    print_updated(report);
    print_sobol_and_subset(report);
    print_member(report);
    print_call_warnings(report);
    std::printf("results: %s\n%s\n", report.folder.c_str(), plots.c_str());
}


}  // namespace dur::host
