// Computing a study's results in memory: every analysis unit the study
// runs, in the table's order, with the plug-ins logging into a folder of
// the caller's; then the calls they made and the lines the plug-ins
// logged.
#include <chrono>
#include <string_view>

#include "platform/working_directory.h"
#include "run/analysis_unit.h"
#include "run/phase_timer.h"
#include "run/study_run.h"
#include "sampling/memory_need.h"

namespace dur::host {

StudyResults compute_study(const Study& study, const BoundStudy& bound, const ComputeOptions& options,
                           Progress& progress)
{
    const auto started = std::chrono::steady_clock::now();
    PhaseTimer phase;
    StudyResults run;
    run.times = study.time.times();
    StudyReport& report = run.report;
    report.study = &study;
    report.folder = options.shown;
    report.threads = options.threads;
    report.sampled = holds_sample_set(study);
    AnalysisContext context{study,    bound, run.times, options.threads, progress, options.logs, options.keep_map,
                            run};
    std::vector<std::pair<const AnalysisUnit*, std::unique_ptr<Analysis>>> analyses;
    for (const AnalysisUnit* unit : analysis_units())
        if (unit->runs(study))
            analyses.emplace_back(unit, unit->make());
    for (auto& [unit, analysis] : analyses)
        analysis->prepare(context);
    {
        // The plug-ins log into the caller's folder.
        WorkingDirectory cwd(options.logs);
        for (auto& [unit, analysis] : analyses) {
            const auto begun = std::chrono::steady_clock::now();
            const std::uint64_t calls = analysis->run(context);
            report.calls += calls;
            run.ran.push_back(
                {unit->name, calls, std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count()});
            phase(unit->name);
        }
    }
    // An own model keeps no log that durhost knows of. Measured depths of
    // an initiation-time study are the depth export's, which may keep
    // another log.
    std::vector<const char*> logs = {study.export_info->log};
    const bool weighed = report.sampled && !study.evidence.empty();
    if (weighed && study.depth_export != nullptr && std::string_view(study.depth_export->log) != logs.front())
        logs.push_back(study.depth_export->log);
    for (const char* log : logs) {
        if (*log == '\0')
            continue;
        const std::uint64_t lines = count_lines(options.logs / log);
        report.reporting_calls += lines;
        if (lines > 0)
            report.logs.push_back((options.shown / log).string());
    }
    report.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return run;
}

}  // namespace dur::host
