// durhost alternatives: the options for one structure (more cover, a
// membrane, another mix), each a study with its [costs], run on common
// random numbers and ranked by their expected total present value, each
// against the cheapest by the paired differences of its samples.
#include <cstdio>
#include <map>

#include "analysis/alternative_ranking.h"
#include "cli/command.h"
#include "cli/study_options.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/parallel.h"
#include "platform/progress.h"
#include "platform/results_folder.h"
#include "platform/status_line.h"
#include "plugins/plugin_set.h"
#include "report/alternatives_files.h"
#include "report/cost_files.h"
#include "run/study_run.h"
#include "sampling/memory_need.h"
#include "study/study_file.h"

namespace dur::host {
namespace {

// The parser fills these fields except plugins, which run() sets; alternatives_command then takes
// them as they are and does its own checks on the counts.
struct AlternativesOptions {
    std::filesystem::path plugins;
    std::vector<std::filesystem::path> studies;
    // Empty, or exactly one per study in the same order; when empty, each alternative is called by
    // the stem of its file.
    std::vector<std::string> names;
    std::optional<std::filesystem::path> output;  // default: alternatives-results
    unsigned threads = 0;
    bool quiet = false;
};

[[noreturn]] void differs(const Study& study, int line, const std::string& key, const std::string& value,
                          const Study& first, const std::string& first_value)
{
    throw InputError(study.file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + key + " " + value +
                     " differs from " + first.file + "'s " + first_value + ": alternatives are compared on the same " +
                     key);
}

// What pairing the samples needs, and what the money is compared over.
void check_comparable(const Study& first, const Study& study)
{
    // Must stay the first test. The caller's loop begins by passing the first study as both
    // arguments, so a first study without costs stops here, before first.costs is dereferenced
    // further down.
    if (!study.costs)
        throw InputError(study.file + ":1: an alternative needs a [costs] table (initial, repair, repair_interval, "
                                      "discount_rate, horizon)");
    const TimeGrid& a = first.time;
    const TimeGrid& b = study.time;
    auto grid = [](const TimeGrid& g) {
        return "{ start = " + quoted_number(g.start) + ", end = " + quoted_number(g.end) + ", step = " +
               quoted_number(g.step) + " }";
    };
    // Exact comparison, with no tolerance: the grids must hold the same three doubles, so that
    // every time index means the same time in both.
    if (a.start != b.start || a.end != b.end || a.step != b.step)
        differs(study, study.time_line, "time", grid(b), first, grid(a));
    // A member's costs are of its realisations, a point study's of its
    // samples: only like with like pairs, realisation by realisation.
    if (study.member.has_value() != first.member.has_value())
        throw InputError(study.file + ":" + std::to_string(study.member ? study.member->line : 1) + ": " +
                         (study.member ? "a member" : "a point study") + " cannot be paired with " + first.file +
                         ", which is " + (first.member ? "a member" : "a point study") +
                         ": alternatives are compared realisation by realisation or sample by sample");
    // Past the test above, both studies have a member or neither has, so study.member alone
    // vouches for first.member too.
    if (study.member && study.member->realisations != first.member->realisations)
        differs(study, study.member->line, "realisations", std::to_string(study.member->realisations), first,
                std::to_string(first.member->realisations));
    if (!study.member && study.samples != first.samples)
        differs(study, study.samples_line, "samples", std::to_string(study.samples), first, std::to_string(first.samples));
    // This looks at one study only. The first study is covered as well because it is also compared
    // with itself.
    if (study.target_cov > 0.0)
        throw InputError(study.file + ": target_cov stops each alternative at a number of samples of its own; "
                                      "alternatives are compared on the same samples: give samples and leave "
                                      "target_cov out");
    // Sharing stream numbers is not enough for common random numbers: the seed and the sampling
    // method must agree too, or the same stream would give different draws.
    if (study.seed != first.seed)
        differs(study, study.seed_line, "seed", std::to_string(study.seed), first, std::to_string(first.seed));
    if (study.method != first.method)
        differs(study, study.method_line, "method", study.method->name, first, first.method->name);
    const Costs& x = *first.costs;
    const Costs& y = *study.costs;
    // Present values are comparable only over the same years and at the same rates: a horizon of
    // 50 years against one of 100 would look cheaper just for leaving out later repairs.
    if (y.horizon != x.horizon)
        differs(study, y.line, "horizon", quoted_number(y.horizon), first, quoted_number(x.horizon));
    if (y.discount_rate != x.discount_rate)
        differs(study, y.line, "discount_rate", quoted_number(y.discount_rate), first, quoted_number(x.discount_rate));
    if (y.inflation != x.inflation)
        differs(study, y.line, "inflation", quoted_number(y.inflation), first, quoted_number(x.inflation));
    // Amounts are not converted, so both must match as text; a difference in either one is
    // reported with the two together.
    if (y.currency != x.currency || y.unit != x.unit)
        differs(study, y.line, "currency and unit", y.currency + " per " + y.unit, first, x.currency + " per " + x.unit);
}

// Common random numbers: an input that alternatives share by name draws
// from the same stream in each; the first alternative's streams are its
// own (0, 1, ...), so that it gives the bits it gives alone.
void share_streams(std::vector<Study>& studies)
{
    // Keyed by the symbol's text, across all the studies; the number of entries so far is the next
    // free stream.
    std::map<std::string, std::uint64_t> stream_of;
    for (Study& study : studies) {
        study.input_streams.clear();
        for (const RandomInput& input : study.random) {
            // The size is taken before the insertion, and emplace leaves an existing entry alone.
            // If the first study draws cover and cs, they get 0 and 1; a second that draws cs and
            // then D gets 1 and 2.
            const auto [it, added] = stream_of.emplace(input.row.symbol, stream_of.size());
            study.input_streams.push_back(it->second);
        }
    }
}

// Works in the order refuse, run, publish: all studies are read, checked and bound before the
// results folder is set up, then run one after another, and the folder is committed only once the
// ranking's files are written.
int alternatives_command(const AlternativesOptions& options)
{
    // The parser's required() is content with a single study, so the lower bound is checked here;
    // studies.front() below relies on it.
    if (options.studies.size() < 2)
        throw InputError("alternatives needs at least two studies, each with its [costs]");
    if (!options.names.empty() && options.names.size() != options.studies.size())
        throw InputError("--names gives " + std::to_string(options.names.size()) + " names for " +
                         std::to_string(options.studies.size()) + " studies");
    std::vector<Study> studies;
    for (const std::filesystem::path& file : options.studies)
        studies.push_back(read_study(file));
    // Comparing each with the first is enough for them all to agree with one another, since the
    // settings are tested for equality.
    for (const Study& study : studies)
        check_comparable(studies.front(), study);
    // Each study is weighed by itself against the memory available at that moment, not the sum of
    // them, as they run in turn.
    for (const Study& study : studies)
        check_memory(study, available_bytes());
    // Has to come before binding and running, so that bind_study and run_study both receive the
    // studies with their shared streams.
    share_streams(studies);
    const unsigned threads = usable_thread_count(options.threads);
    PluginSet plugins(options.plugins);
    std::vector<BoundStudy> bound;
    bound.reserve(studies.size());
    for (const Study& study : studies)
        bound.push_back(bind_study(plugins, study));
    ResultsFolder results(options.output ? *options.output : std::filesystem::path("alternatives-results"),
                          options.studies);

    StatusLine status_line;
    Progress progress(status_line.when(!options.quiet && stderr_is_terminal()));
    std::vector<StudyRun> runs;
    std::vector<Alternative> alternatives;
    runs.reserve(studies.size());
    for (std::size_t k = 0; k < studies.size(); ++k) {
        const std::string name = options.names.empty() ? options.studies[k].stem().string() : options.names[k];
        // The position keeps folders apart when stems repeat: a/wall.toml and b/wall.toml become
        // 1-wall and 2-wall. Names given with --names do not enter the path.
        const std::string folder = std::to_string(k + 1) + "-" + options.studies[k].stem().string();
        std::filesystem::create_directory(results.staging() / folder);
        runs.push_back(run_study(studies[k], bound[k],
                                 {.staging = results.staging() / folder, .target = results.target() / folder,
                                  .threads = threads, .keep_samples = false, .study_file = options.studies[k]},
                                 progress));
        // The report stays null until all runs are in. The loop below then points it into runs,
        // which must not grow after that and must outlive alternatives and costs.
        alternatives.push_back({name, options.studies[k], folder, nullptr});
    }
    progress.finish();
    std::vector<const LifeCycleCost*> costs;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        alternatives[k].report = &runs[k].report;
        // rank_alternatives gets no names, so costs has to keep the order of alternatives. The
        // dereference relies on a run of a study with [costs] reporting its costs.
        costs.push_back(&*runs[k].report.costs);
    }
    const AlternativeRanking ranking = rank_alternatives(costs);
    const std::string plots = write_alternatives_files(results.staging(), results.target(), alternatives, ranking);
    // An exception from a run, the ranking or the writing of files skips this line, so a partial
    // comparison is not put in place.
    results.commit();
    if (!options.quiet) {
        // The first study's horizon and discounting can stand for all, since check_comparable
        // refused any that differ.
        const Costs& c = *studies.front().costs;
        std::printf("%zu alternatives on the same %zu samples, by expected present value over %g years %s:\n%s",
                    studies.size(), studies.front().samples, c.horizon, discounting_text(c).c_str(),
                    alternatives_table(alternatives, ranking).c_str());
        std::printf("the differences are paired, sample by sample; P(cheaper): that the cheapest costs less\n");
        std::printf("results: %s (alternatives.json, alternatives.csv, report.html, results.xlsx, and each "
                    "alternative's own folder)\n%s\n",
                    results.target().string().c_str(), plots.c_str());
    }
    return exit_ok;
}

// The parser holds references to the fields of options_ from declare() until the command line is
// parsed, so the object must stay where it is in between; the base class forbids copies.
class AlternativesCommand final : public Command {
public:
    void declare(CLI::App& app) override
    {
        app.add_option("STUDY.toml", options_.studies, "two or more studies of one structure, each with [costs]")
            ->required();
        app.add_option("--names", options_.names, "a name for each alternative, in the studies' order");
        declare_output(app, options_.output, "results folder (default: alternatives-results)");
        app.add_option("--threads", options_.threads, "threads (default: every core)");
        app.add_flag("--quiet", options_.quiet, "print nothing on success");
    }
    int run(const std::filesystem::path& plugins) override
    {
        options_.plugins = plugins;
        return alternatives_command(options_);
    }

private:
    AlternativesOptions options_;
};

}  // namespace

// A const at namespace scope is local to its file by default; extern gives the row the external
// linkage that the command table needs to refer to it.
extern const CommandRow alternatives_row = {"alternatives",
                                            "options for one structure, costed over its life and ranked on common "
                                            "random numbers",
                                            make_command<AlternativesCommand>};

}  // namespace dur::host
