// A probabilistic study from a TOML file: read and check it, sample,
// evaluate, report, and put the results folder in place as a whole.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "commands.h"
#include "host_error.h"
#include "parallel.h"
#include "plugin_set.h"
#include "progress.h"
#include "results_folder.h"
#include "study/evaluation.h"
#include "study/memory_need.h"
#include "study/reliability_analysis.h"
#include "study/sampler.h"
#include "study/statistics.h"
#include "study/study_file.h"
#include "study/study_report.h"
#include "working_directory.h"

namespace dur::host {
namespace {

// Three decimals, or a fixed word for an infinite beta: printf may write either "inf" or
// "infinity", and the longer one would push the 8-wide table columns out of line.
std::string format_beta(double beta)
{
    char text[32];
    if (std::isinf(beta))
        return beta > 0 ? "inf" : "-inf";
    std::snprintf(text, sizeof text, "%.3f", beta);
    return text;
}

// DURHOST_TIMING=1 prints how long each phase took, for tuning.
class PhaseTimer {
public:
    // The variable's presence is what counts, whatever its value.
    PhaseTimer() : enabled_(std::getenv("DURHOST_TIMING") != nullptr) {}
    // Call this at the end of a phase: it prints the time since the previous call under the given
    // name and restarts the clock. A phase without a call of its own is added to the next one, so
    // "sampling" in study_command also covers reading the study and binding the plug-in.
    void operator()(const char* name)
    {
        const auto now = std::chrono::steady_clock::now();
        if (enabled_)
            std::fprintf(stderr, "%-12s %8.3f s\n", name, std::chrono::duration<double>(now - start_).count());
        start_ = now;
    }

private:
    bool enabled_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// FORM's answer at one time: beta, then each input's design value and
// importance, largest first.
void print_design_point(const Study& study, const ReliabilityAtTime& at)
{
    // Both callers pass only a point whose FORM converged. A limit state's heading leaves out the
    // time.
    if (study.export_info->kind == ResultKind::limit_state)
        std::printf("FORM: beta = %.4f after %d iterations, %llu calls\n", at.form.beta, at.form.iterations,
                    static_cast<unsigned long long>(at.form.calls));
    else
        std::printf("FORM at t = %g years: beta = %.3f after %d iterations, %llu calls\n", at.t, at.form.beta,
                    at.form.iterations, static_cast<unsigned long long>(at.form.calls));
    // Indices are sorted, not the data, because x, alpha and partial_factors are all read with the
    // index an input has in study.random.
    std::vector<std::size_t> order(study.random.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorted by magnitude, since the sign of alpha says nothing about importance. Alphas 0.48,
    // -0.8, 0.36 give the order 1, 0, 2, printed as alpha^2 0.640, 0.230, 0.130.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return std::abs(at.form.alpha[a]) > std::abs(at.form.alpha[b]); });
    std::printf("  %-8s %14s %8s %12s\n", "input", "design value", "alpha^2", "x* / xk");
    for (std::size_t j : order)
        std::printf("  %-8s %14.6g %8.3f %12.3f\n", study.random[j].row.symbol, at.form.x[j],
                    at.form.alpha[j] * at.form.alpha[j], at.partial_factors[j]);
}

// Reads the finished report and computes nothing new. A limit state gets single figures and
// returns early; any other result gets a table over time, the target crossing and one design
// point. The rows of curve and reliability are looked up with the index of times, so all three
// must stay parallel.
void print_console_summary(const StudyReport& report, const std::vector<double>& times, const std::string& plots)
{
    const Study& study = *report.study;
    if (report.precision)
        std::printf("%s, %zu of at most %zu samples (%s): the target CoV %g at the last time %s\n",
                    study.export_info->name, report.used_samples, study.samples, study.method->name, study.target_cov,
                    report.precision->reached ? "is reached" : "is NOT reached");
    // used_samples is filled in only when a sample set was drawn; otherwise the study's own number
    // is shown.
    std::printf("%s, %zu samples (%s), %zu random inputs, %u threads, %.2f s\n", study.export_info->name,
                report.sampled ? report.used_samples : study.samples, study.method->name, study.random.size(),
                report.threads, report.elapsed_seconds);
    const bool form = has_form(report), sorm = has_sorm(report);
    if (study.export_info->kind == ResultKind::limit_state) {
        if (report.probability) {
            const ProbabilityEstimate& p = *report.probability;
            // The remark on the target CoV belongs to an estimate from sample_to_precision. One
            // copied from the curve carries target_reached = false as a mere filler, and the test
            // of report.sampled keeps that from being printed as a failure.
            std::printf("Pf = %.8g, beta = %s (95 %% band %.6g to %.6g, CoV %.3f) from %llu calls%s\n", p.pf,
                        format_beta(p.beta).c_str(), p.pf_low, p.pf_high, p.cov,
                        static_cast<unsigned long long>(p.calls),
                        study.target_cov > 0.0 && report.probability && !report.sampled
                            ? (p.target_reached ? ", target CoV reached" : ", target CoV NOT reached")
                            : "");
        }
        // A limit state is answered by the first entry alone. SORM and importance sampling are
        // printed only under a converged FORM, each behind its own flag.
        if (form && report.reliability.front().form.converged) {
            const ReliabilityAtTime& r = report.reliability.front();
            print_design_point(study, r);
            if (r.has_sorm)
                std::printf("SORM: beta = %.4f (Breitung), %.4f (Hohenbichler-Rackwitz), %.4f (Tvedt)\n",
                            r.sorm.beta_breitung, r.sorm.beta_hohenbichler, r.sorm.beta_tvedt);
            if (r.has_importance)
                std::printf("importance sampling: Pf = %.6g, beta = %.4f, CoV %.3f from %llu calls\n",
                            r.importance.pf, r.importance.beta, r.importance.cov,
                            static_cast<unsigned long long>(r.importance.calls));
        } else if (form) {
            std::printf("warning: FORM did not converge; no FORM result is given\n");
        }
        std::printf("results: %s\n%s\n", report.folder.c_str(), plots.c_str());
        return;
    }
    // The header and the rows below test the same flags in the same order; a column added to one
    // must be added to the other.
    std::printf("  %8s", "t (y)");
    if (report.sampled)
        std::printf("  %12s  %8s", "Pf", "beta");
    if (form)
        std::printf("  %9s", "beta FORM");
    if (sorm)
        std::printf("  %9s", "beta SORM");
    std::printf("\n");
    const std::size_t rows = times.size();
    // At most six rows are shown, spread over the whole curve; the full curve goes to curve.csv.
    const std::size_t shown = std::min<std::size_t>(rows, 6);
    for (std::size_t s = 0; s < shown; ++s) {
        // Integer division spreads the rows and always includes the first and the last: 10 times
        // give k = 0, 1, 3, 5, 7, 9. With six times or fewer k equals s, so none is skipped. The
        // test for one row avoids dividing by zero.
        const std::size_t k = shown == 1 ? 0 : s * (rows - 1) / (shown - 1);
        std::printf("  %8g", times[k]);
        if (report.sampled) {
            const CurvePoint& c = report.curve[k];
            // Eight digits tell 1 from 0.99999999: enough for any sample size.
            std::printf("  %12.8g  %8s", c.pf, format_beta(c.beta).c_str());
        }
        if (form) {
            const FormResult& f = report.reliability[k].form;
            // A dash keeps the columns aligned where FORM gave no usable beta.
            std::printf("  %9s", f.converged ? format_beta(f.beta).c_str() : "-");
        }
        if (sorm) {
            const ReliabilityAtTime& r = report.reliability[k];
            // SORM can be absent at single times, so the flag is tested for each row. Of its three
            // betas the table has room for Breitung's.
            std::printf("  %9s", r.has_sorm ? format_beta(r.sorm.beta_breitung).c_str() : "-");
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
        // The design point where beta crosses the target (or at the last
        // time when it never does).
        const ReliabilityAtTime* shown_point = nullptr;
        std::size_t unconverged = 0;
        // The loop runs on after a point is found because it also counts the times without
        // convergence.
        for (const ReliabilityAtTime& r : report.reliability) {
            unconverged += !r.form.converged;
            // With a crossing from the sampled curve, the time must match exactly as a double.
            // Without one, the first converged time with a FORM beta under the target is taken:
            // for a target of 1.5 and betas 2.1, 1.6, 1.4 that is the third.
            const bool crossing = report.first_below_target ? r.t == *report.first_below_target
                                                            : r.form.converged && r.form.beta < study.target_beta;
            if (crossing && r.form.converged && shown_point == nullptr)
                shown_point = &r;
        }
        // Searched backwards so that the latest converged time wins. This also serves when FORM
        // failed at the crossing time itself; if it converged nowhere, only the warning below is
        // printed.
        for (auto it = report.reliability.rbegin(); shown_point == nullptr && it != report.reliability.rend(); ++it)
            if (it->form.converged)
                shown_point = &*it;
        if (shown_point != nullptr)
            print_design_point(study, *shown_point);
        if (unconverged > 0)
            std::printf("warning: FORM did not converge at %zu of %zu times; no FORM result is given there\n",
                        unconverged, report.reliability.size());
    }
    // logs.front() exists here because study_command adds a log whenever it counts a reporting
    // call.
    if (report.reporting_calls > 0)
        std::printf("%llu calls reported inadmissible inputs (see %s)\n",
                    static_cast<unsigned long long>(report.reporting_calls), report.logs.front().c_str());
    if (report.nan_results > 0)
        std::printf("warning: %llu samples gave NaN results; they are left out of Pf\n",
                    static_cast<unsigned long long>(report.nan_results));
    std::printf("results: %s\n%s\n", report.folder.c_str(), plots.c_str());
}

}  // namespace

// Runs the phases in a fixed order: checks, a staging folder, sampling and reliability,
// statistics, the files, then the commit. Failures leave as exceptions, and all output goes to the
// staging folder, so one thrown before commit() does not put a half-written result at the target.
int study_command(const StudyOptions& options)
{
    const auto started = std::chrono::steady_clock::now();
    PhaseTimer phase;
    // Everything about the study is decided here, before anything exists on
    // disk.
    const Study study = read_study(options.study);
    const unsigned threads = usable_thread_count(options.threads);
    if (study.analyses.sampling)
        check_memory(study, threads, available_bytes());
    // f is bound through plugins, which therefore has to stay in scope as long as f may be called.
    PluginSet plugins(options.plugins);
    const dur_export_fn f = plugins.bind(*study.export_info);
    // Without an output option, cases/bridge.toml gives bridge-results, relative to the current
    // directory and not to the study's own.
    const std::filesystem::path target =
        options.output ? *options.output : std::filesystem::path(options.study.stem().string() + "-results");
    ResultsFolder results(target, {options.study});
    const std::filesystem::path& dir = results.staging();

    // Progress is shown only on a terminal, so a redirected stderr is not filled with it.
    Progress progress(!options.quiet && isatty(STDERR_FILENO) != 0);
    const std::vector<double> times = study.time.times();
    StudyReport report;
    // A borrowed pointer: the report must not outlive the local study.
    report.study = &study;
    // Messages name the final folder, although the files are written to the staging folder until
    // the commit.
    report.folder = results.target();
    report.threads = threads;
    const bool limit_state = study.export_info->kind == ResultKind::limit_state;
    // A limit state sampled to a precision: Monte Carlo one call at a time,
    // no sample set.
    const bool to_precision = limit_state && study.analyses.sampling && study.target_cov > 0.0;
    // True only when a sample set exists. It and to_precision are never both true, and both are
    // false when only reliability methods run; the steps below use them to decide which results
    // are there to read.
    report.sampled = study.analyses.sampling && !to_precision;
    SampleSet samples;
    Evaluation ev;
    {
        // The plug-ins log into the results.
        WorkingDirectory cwd(dir);
        // Must be in force before the first call of f, since the log is later looked for in dir.
        if (to_precision) {
            progress.phase("sampling to the target precision", 0);
            report.probability = sample_to_precision(study, f);
        }
        if (report.sampled) {
            samples = draw_samples(study, threads, progress);
            phase("sampling");
            // Plain Monte Carlo may stop early; a Latin hypercube is one
            // design of all its samples.
            if (study.target_cov > 0.0 && study.method->stops_early && !limit_state)
                report.precision = cut_to_precision(study, samples, f, times.back(), threads, progress);
            ev = evaluate(study, samples, f, times, threads, progress);
            // Checked before the statistics, which would have no number to work on. The search for
            // the culprits is handed f, so it too belongs inside this block, where plug-in logs
            // land in the staging folder.
            if (every_result_nan(ev)) {
                const std::string culprits = inputs_making_nan(study, samples, f, times);
                throw InputError(study.file + ": every call returned NaN, so Pf is undefined; " +
                                 (culprits.empty()
                                      ? "no single input explains it: see what the plug-in logs with durhost eval"
                                      : "the calls give a number once these inputs are changed: " + culprits));
            }
            phase("evaluation");
        }
        if (study.analyses.reliability()) {
            report.reliability = reliability_analysis(study, f, times, progress);
            phase("reliability");
        }
    }

    if (report.sampled) {
        progress.phase("statistics", 0);
        // Taken from the set and not from study.samples, as a run that stopped early uses fewer.
        report.used_samples = samples.count;
        report.curve = probability_curve(times, ev);
        report.result = summarise(ev.sorted);
        report.first_below_target = first_time_below(report.curve, study.target_beta);
        report.histogram = histogram_of(ev.sorted);
        report.cover = cover_mark(study);
        phase("statistics");
        report.sensitivity = sensitivity(samples, ev.result);
        phase("sensitivity");
        // Calls spent on reaching the precision are counted apart from those of evaluate and have
        // to be added.
        report.calls = ev.calls + (report.precision ? report.precision->calls : 0);
        // The largest count at any one time, not the sum, because a sample may give NaN at several
        // times: counts 0, 3, 5 report 5, not 8.
        for (std::uint64_t n : ev.nan_results)
            report.nan_results = std::max(report.nan_results, n);
        if (limit_state) {
            const CurvePoint& c = report.curve.front();
            // Filled by position, so the order must follow the fields of ProbabilityEstimate. The
            // final false is target_reached, as no target CoV applies on this path.
            report.probability =
                ProbabilityEstimate{c.pf, c.beta, c.cov, c.pf_low, c.pf_high, ev.calls, false};
        }
    }
    if (to_precision)
        report.calls += report.probability->calls;
    for (const ReliabilityAtTime& r : report.reliability)
        report.calls += r.form.calls + (r.has_sorm ? r.sorm.calls : 0) + (r.has_importance ? r.importance.calls : 0);
    // An own model keeps no log that durhost knows of.
    if (*study.export_info->log != '\0') {
        // Each line of the log counts as one reporting call. It is read from the staging folder,
        // but the path kept for the user is the one that holds after the commit.
        report.reporting_calls = count_lines(dir / study.export_info->log);
        if (report.reporting_calls > 0)
            report.logs.push_back((results.target() / study.export_info->log).string());
    }

    progress.phase("writing", 0);
    write_curve_csv(dir, report);
    // A request to keep samples has no effect when no sample set was drawn.
    if (options.keep_samples && report.sampled)
        write_samples_csv(dir, study, samples, ev.result);
    phase("csv");
    progress.phase("plotting", 0);
    const std::string plots = write_plots(dir, report);
    phase("plots");
    // Set after the plots so that it includes them, and before the summary so that the report
    // passed there is complete.
    report.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    write_summary_json(dir, report);
    // Must follow the last write to dir; the console summary comes later so that the folder it
    // names is already in place.
    results.commit();
    progress.finish();

    if (!options.quiet)
        print_console_summary(report, times, plots);
    return exit_ok;
}

}  // namespace dur::host
