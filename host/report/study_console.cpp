// The console's account of a study: the run, Pf and beta at a few times,
// the crossing of the target, FORM's design point, what the evidence
// changed, and where the results are.
#include "report/study_console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "platform/number_text.h"
#include "report/console_text.h"
#include "report/report_section.h"

namespace dur::host {

namespace {

// Calls that reported inadmissible inputs, and results that were NaN.
void print_call_warnings(const StudyReport& report)
{
    // An empty log list suppresses the line even when calls were counted, because logs.front()
    // needs an element; with several logs the first is the one named.
    if (report.reporting_calls > 0 && !report.logs.empty())
        std::printf("%llu calls reported inadmissible inputs (see %s)\n",
                    static_cast<unsigned long long>(report.reporting_calls), report.logs.front().c_str());
    if (report.nan_results > 0)
        std::printf("warning: %llu samples gave NaN results; they are left out of Pf\n",
                    static_cast<unsigned long long>(report.nan_results));
    for (const std::string& warning : report.study->warnings)
        std::printf("warning: %s\n", warning.c_str());
}

// What each analysis adds, in the sections' order.
void print_sections(const StudyReport& report)
{
    // The other methods of a section may be called just when present() holds, so this test has to
    // stay in front of console().
    for (const ReportSection* section : report_sections())
        if (section->present(report))
            section->console(report);
}

}  // namespace

// Prints the run's header lines, then takes one of two paths: a limit state gets its single
// estimate and returns early, while the other kinds get a table over `times` followed by the
// target's crossing.
void print_console_summary(const StudyReport& report, const std::vector<double>& times, const std::string& plots)
{
    const Study& study = *report.study;
    if (report.precision)
        std::printf("%s, %zu of at most %zu samples (%s): the target CoV %g at the last time %s\n",
                    study.export_info->name, report.used_samples, study.samples, study.method->name, study.target_cov,
                    report.precision->reached ? "is reached" : "is NOT reached");
    // With a sample set the count is what was really used, which can be below study.samples when a
    // target CoV stops the run early; without one it is the number the study asked for.
    std::printf("%s, %zu samples (%s), %zu random inputs, %u threads, %.2f s\n", study.export_info->name,
                report.sampled ? report.used_samples : study.samples, study.method->name, study.random.size(),
                report.threads, report.elapsed_seconds);
    if (const Propagation* p = study.propagation.get())
        std::printf("limit: %s, Pf(t) the probability that %s by t (after initiation, %s)\n", p->limit->key,
                    p->limit->reached, rate_kind(p->rate).text);
    // A limit state has no time grid, so this branch must return before the code below indexes the
    // curve or reads times.back().
    if (study.export_info->kind == ResultKind::limit_state) {
        if (report.probability) {
            const ProbabilityEstimate& p = *report.probability;
            // The remark on the target CoV is added just when a target was set and the estimate
            // did not come from a sample set.
            std::printf("Pf = %s, beta = %s (95 %% band %.6g to %.6g, CoV %.3f) from %llu calls%s\n",
                        format_probability(p.pf).c_str(),
                        format_beta(p.beta).c_str(), p.pf_low, p.pf_high, p.cov,
                        static_cast<unsigned long long>(p.calls),
                        study.target_cov > 0.0 && report.probability && !report.sampled
                            ? (p.target_reached ? ", target CoV reached" : ", target CoV NOT reached")
                            : "");
        }
        print_sections(report);
        print_call_warnings(report);
        std::printf("results: %s\n%s\n", report.folder.c_str(), plots.c_str());
        return;
    }
    // The table over time: the sampled Pf and beta, then each analysis's.
    std::vector<ConsoleColumn> columns;
    if (report.sampled) {
        // Eight digits tell 1 from 0.99999999: enough for any sample size.
        columns.push_back({"Pf", 12, [](const StudyReport& r, std::size_t k) {
                               return format_probability(r.curve[k].pf);
                           }});
        columns.push_back({"beta", 8, [](const StudyReport& r, std::size_t k) { return format_beta(r.curve[k].beta); }});
    }
    // Sections append after Pf and beta, so the header and the rows below both follow this one
    // vector and stay aligned.
    for (const ReportSection* section : report_sections())
        if (section->present(report))
            section->console_columns(report, columns);
    std::printf("  %8s", "t (y)");
    for (const ConsoleColumn& column : columns)
        std::printf("  %*s", column.width, column.title);
    std::printf("\n");
    const std::size_t rows = times.size();
    const std::size_t shown = std::min<std::size_t>(rows, 6);
    for (std::size_t s = 0; s < shown; ++s) {
        // Spreads the shown rows evenly and keeps both ends: 101 times give rows 0, 20, 40, 60, 80
        // and 100, and 12 times give 0, 2, 4, 6, 8 and 11. With six times or fewer each row is
        // shown. A single row is handled apart, since shown - 1 would divide by zero.
        const std::size_t k = shown == 1 ? 0 : s * (rows - 1) / (shown - 1);
        std::printf("  %8g", times[k]);
        // The same k indexes `times` and the report's curve, so the two must run over the same
        // grid.
        for (const ConsoleColumn& column : columns)
            std::printf("  %*s", column.width, column.text(report, k).c_str());
        std::printf("\n");
    }
    if (report.sampled) {
        // An empty first_below_target means that no crossing was found, and the last time of the
        // grid is then quoted as the horizon.
        if (report.first_below_target)
            std::printf("beta falls below the target %g at t = %g years\n", study.target_beta,
                        *report.first_below_target);
        else
            std::printf("beta stays above the target %g up to t = %g years\n", study.target_beta, times.back());
    }
    print_sections(report);
    print_call_warnings(report);
    std::printf("results: %s\n%s\n", report.folder.c_str(), plots.c_str());
}


}  // namespace dur::host
