// The files of a study's results folder, written from its results in
// memory: a table in the order they are written (the plots first, since
// summary.json and the report name those drawn), each with the condition
// under which the run wants it.
#include <chrono>

#include "report/cost_files.h"
#include "report/html_report.h"
#include "report/study_plots.h"
#include "report/workbook.h"
#include "run/phase_timer.h"
#include "run/study_run.h"

namespace dur::host {
namespace {

struct Writing {
    const std::filesystem::path& dir;
    StudyResults& results;
    const WriteOptions& options;
    Progress& progress;
    // The run's time so far: the computing's, and when the writing began.
    double computing;
    std::chrono::steady_clock::time_point started;
    std::string plots;  // what the user is told of them
};

struct OutputFile {
    const char* name;
    const char* what;  // for the reference: what it holds and when it is written
    bool (*wanted)(const Writing&);
    void (*write)(Writing&);
};

bool always(const Writing&) { return true; }
bool documents(const Writing& w) { return w.options.documents; }

const OutputFile output_files[] = {
    {"curve.csv", "t_years,Pf,beta,Pf_low,Pf_high: Pf and beta at each time of the grid with the 95 % band of Pf", always, [](Writing& w) { write_curve_csv(w.dir, w.results.report); }},
    {"samples.csv", "each sample's random inputs and result (--keep-samples)", [](const Writing& w) { return w.options.keep_samples && w.results.report.sampled; },
     [](Writing& w) { write_samples_csv(w.dir, *w.results.report.study, w.results.samples, w.results.results); }},
    {"cost.csv", "year,initial,protection,repair,total,cumulative_pv: the expected present value falling due each year (a study with [costs])", [](const Writing& w) { return w.results.report.costs.has_value(); },
     [](Writing& w) { write_cost_csv(w.dir, w.results.report); }},
    {"member_map.csv", "the first realisation of a member, cell by cell (a [member] with --keep-samples)",
     [](const Writing& w) { return w.results.report.member && !w.results.report.member->map.empty(); },
     [](Writing& w) { write_member_map_csv(w.dir, w.results.report); }},
    {"plots (SVG and PNG)", "beta.svg, histogram.svg, sensitivity.svg and the others the study calls for, each with a PNG and its gnuplot script", documents,
     [](Writing& w) {
         w.progress.phase("plotting", 0);
         w.plots = write_plots(w.dir, w.results.report);
         w.results.report.plots = plots_drawn(w.dir, w.results.report);
     }},
    {"design.json", "a design's value, its interval and the search (durhost design)", [](const Writing& w) { return w.options.design != nullptr; },
     [](Writing& w) { write_design_json(w.dir, *w.options.design); }},
    {"summary.json", "the study as understood, the run's identity, every figure of the results, for programs", always,
     [](Writing& w) {
         // The time the run took, as far as its summary.
         w.results.report.elapsed_seconds =
             w.computing + std::chrono::duration<double>(std::chrono::steady_clock::now() - w.started).count();
         write_summary_json(w.dir, w.results.report);
     }},
    {"results.xlsx", "the results as a workbook: summary, inputs, curve and the analyses that ran", documents,
     [](Writing& w) {
         const bool kept = w.options.keep_samples;
         write_workbook(w.dir, w.results.report, kept && w.results.report.sampled ? &w.results.samples : nullptr,
                        kept ? &w.results.results : nullptr);
     }},
    {"report.html", "the calculation report: one self-contained page that opens offline and prints on A4", documents, [](Writing& w) { write_html_report(w.dir, w.results.report); }},
};

}  // namespace

std::vector<std::pair<std::string, std::string>> output_file_list()
{
    std::vector<std::pair<std::string, std::string>> list;
    for (const OutputFile& file : output_files)
        list.emplace_back(file.name, file.what);
    return list;
}

std::string write_study(const std::filesystem::path& dir, StudyResults& results, const WriteOptions& options,
                        Progress& progress)
{
    PhaseTimer phase;
    StudyReport& report = results.report;
    report.identity = options.identity != nullptr ? *options.identity : identify_run(options.study_file, options.library);
    if (options.design != nullptr)
        report.design = *options.design;
    progress.phase("writing", 0);
    Writing w{dir, results, options, progress, report.elapsed_seconds, std::chrono::steady_clock::now(), {}};
    for (const OutputFile& file : output_files) {
        if (!file.wanted(w))
            continue;
        file.write(w);
        phase(file.name);
    }
    return w.plots;
}

}  // namespace dur::host
