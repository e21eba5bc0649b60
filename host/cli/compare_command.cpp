// durhost compare: several assessments of the same structure (two models,
// two exposure classes) with the same evidence, ranked by how well each
// explains it: the log marginal likelihood of the evidence, and the Bayes
// factor of each against the best.
#include <cstdio>

#include "cli/command.h"
#include "cli/study_options.h"
#include "report/comparison_files.h"
#include "run/study_run.h"
#include "platform/host_error.h"
#include "platform/parallel.h"
#include "platform/progress.h"
#include "platform/status_line.h"
#include "platform/results_folder.h"
#include "plugins/plugin_set.h"
#include "sampling/memory_need.h"
#include "study/same_evidence.h"
#include "study/study_file.h"

namespace dur::host {
namespace {

// plugins is set by run, the rest by the parser. A threads of 0 stands for every core.
struct CompareOptions {
    std::filesystem::path plugins;
    std::vector<std::filesystem::path> studies;
    std::optional<std::filesystem::path> output;  // default: compare-results
    unsigned threads = 0;
    bool quiet = false;
};

// Runs each study into its own numbered folder under staging, then ranks them all from the reports
// kept in runs. Wrong or unmatched studies throw before the results folder is made, and an
// exception during a run leaves before the commit.
int compare_command(const CompareOptions& options)
{
    if (options.studies.size() < 2)
        throw InputError("compare needs at least two studies");
    // Every study read and checked before anything is created.
    std::vector<Study> studies;
    for (const std::filesystem::path& file : options.studies)
        studies.push_back(read_study(file));
    // Starts at 1 because the first study is the reference: if each of the others has the same
    // evidence as the first, they also agree among themselves.
    for (std::size_t k = 1; k < studies.size(); ++k)
        check_same_evidence(studies.front(), studies[k]);
    // Each study is held against the available memory on its own, as they are run one after
    // another and not side by side.
    for (const Study& study : studies)
        check_memory(study, available_bytes());
    const unsigned threads = usable_thread_count(options.threads);
    // Declared before bound, and so destroyed after it: the plug-in set outlives the studies bound
    // to it.
    PluginSet plugins(options.plugins);
    std::vector<BoundStudy> bound;
    bound.reserve(studies.size());
    for (const Study& study : studies)
        bound.push_back(bind_study(plugins, study));
    ResultsFolder results(options.output ? *options.output : std::filesystem::path("compare-results"),
                          options.studies);

    StatusLine status_line;
    // Progress is drawn only on a terminal, so a redirected standard error is not filled with it.
    Progress progress(status_line.when(!options.quiet && stderr_is_terminal()));
    std::vector<ComparedStudy> compared;
    std::vector<StudyRun> runs;
    compared.reserve(studies.size());
    runs.reserve(studies.size());
    for (std::size_t k = 0; k < studies.size(); ++k) {
        // Each study's own results in a folder of its own, numbered as given.
        compared.push_back({options.studies[k], std::to_string(k + 1) + "-" + options.studies[k].stem().string()});
        // A reference into the vector, good until compared next grows, which is not before the
        // next round of the loop.
        const std::string& folder = compared.back().folder;
        std::filesystem::create_directory(results.staging() / folder);
        // Called with one study at a time but all the threads: the parallel work is inside a run,
        // not across the studies.
        runs.push_back(run_study(studies[k], bound[k],
                                 {.staging = results.staging() / folder, .target = results.target() / folder,
                                  .threads = threads, .keep_samples = false, .study_file = options.studies[k]},
                                 progress));
    }
    progress.finish();
    std::vector<Assessment> assessments;
    assessments.reserve(runs.size());
    // The assessments point into the reports held by runs, so runs must neither grow nor go away
    // while they are in use. A report without an updated result is passed on as null. The end of
    // the study's time grid goes along with it.
    for (const StudyRun& run : runs)
        assessments.push_back({run.report.updated ? &*run.report.updated : nullptr, run.report.study->time.end});
    // The assessments were added in the order of the studies, which is also the order of compared;
    // the table and the files below use ranked and compared together.
    const std::vector<RankedAssessment> ranked = rank_assessments(assessments);
    write_comparison_files(results.staging(), ranked, compared, studies.front().evidence.size());
    // Commits the studies' folders and the comparison in one step, and comes before the summary,
    // which names the target folder.
    results.commit();
    if (!options.quiet) {
        // The first study's evidence count holds for all, since check_same_evidence passed for
        // each of the others.
        std::printf("%zu studies with the same %zu items of evidence, ranked by how well each explains it:\n%s",
                    studies.size(), studies.front().evidence.size(), comparison_table(ranked, compared).c_str());
        // By this definition the best study has a factor of 1, and one under which the evidence is
        // a tenth as likely has 0.1.
        std::printf("Bayes factor: the evidence's likelihood under each study over that under the best.\n");
        std::printf("results: %s (compare.json, compare.csv, and each study's own folder)\n",
                    results.target().string().c_str());
    }
    return exit_ok;
}

// declare ties the arguments to options_ and run reads them from there, so both must be called on
// the same object, in that order.
class CompareCommand final : public Command {
public:
    void declare(CLI::App& app) override
    {
        app.add_option("STUDY.toml", options_.studies, "two or more studies with the same evidence")->required();
        declare_output(app, options_.output, "results folder (default: compare-results)");
        app.add_option("--threads", options_.threads, "threads (default: every core)");
        app.add_flag("--quiet", options_.quiet, "print nothing on success");
    }
    int run(const std::filesystem::path& plugins) override
    {
        options_.plugins = plugins;
        return compare_command(options_);
    }

private:
    CompareOptions options_;
};

}  // namespace

// extern gives this const external linkage; without it the row would be private to the file and
// the command table would not link.
extern const CommandRow compare_row = {"compare",
                                       "assessments with the same evidence, ranked by how well each explains it",
                                       make_command<CompareCommand>};

}  // namespace dur::host
