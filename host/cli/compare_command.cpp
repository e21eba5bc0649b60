// durhost compare: several assessments of the same structure (two models,
// two exposure classes) with the same evidence, ranked by how well each
// explains it: the log marginal likelihood of the evidence, and the Bayes
// factor of each against the best.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/study_options.h"
#include "run/study_run.h"
#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/parallel.h"
#include "platform/progress.h"
#include "platform/status_line.h"
#include "platform/results_folder.h"
#include "plugins/plugin_set.h"
#include "sampling/memory_need.h"
#include "study/study_file.h"

namespace dur::host {
namespace {

struct CompareOptions {
    std::filesystem::path plugins;
    std::vector<std::filesystem::path> studies;
    std::optional<std::filesystem::path> output;  // default: compare-results
    unsigned threads = 0;
    bool quiet = false;
};

using Json = nlohmann::ordered_json;

Json json_number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// An item of evidence as the comparison sees it: its kind, age and numbers.
std::vector<double> numbers_of(const Evidence& e)
{
    std::vector<double> numbers = {e.age};
    for (const EvidenceField& field : e.kind->fields)
        numbers.push_back(e.*field.member);
    return numbers;
}

bool item_before(const Evidence* a, const Evidence* b)
{
    const int kind = std::string_view(a->kind->name).compare(b->kind->name);
    return kind != 0 ? kind < 0 : numbers_of(*a) < numbers_of(*b);
}

std::string item_text(const Evidence& e)
{
    return std::string(e.kind->name) + " at " + quoted_number(e.age) + " years, " + e.kind->found(e) + " (" +
           e.source + ")";
}

// The studies must weigh the same evidence, or their marginal likelihoods
// answer different questions. Items are compared in a canonical order, so
// that the same readings listed otherwise still match.
void check_same_evidence(const Study& first, const Study& other)
{
    if (other.evidence.empty())
        throw InputError(other.file + ": carries no evidence; compare ranks assessments by how well each "
                                      "explains the same evidence");
    if (other.evidence.size() != first.evidence.size())
        throw InputError(other.file + ": " + std::to_string(other.evidence.size()) + " items of evidence, " +
                         first.file + " has " + std::to_string(first.evidence.size()) +
                         "; the studies must carry the same evidence");
    std::vector<const Evidence*> a, b;
    for (const Evidence& e : first.evidence)
        a.push_back(&e);
    for (const Evidence& e : other.evidence)
        b.push_back(&e);
    std::sort(a.begin(), a.end(), item_before);
    std::sort(b.begin(), b.end(), item_before);
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k]->kind != b[k]->kind || numbers_of(*a[k]) != numbers_of(*b[k]))
            throw InputError(other.file + ": its evidence differs from " + first.file + "'s: " + item_text(*b[k]) +
                             " where " + first.file + " has " + item_text(*a[k]));
}

struct Ranked {
    std::filesystem::path file;
    std::string folder;
    StudyRun run;
};

int compare_command(const CompareOptions& options)
{
    if (options.studies.size() < 2)
        throw InputError("compare needs at least two studies");
    // Every study read and checked before anything is created.
    std::vector<Study> studies;
    for (const std::filesystem::path& file : options.studies)
        studies.push_back(read_study(file));
    if (studies.front().evidence.empty())
        throw InputError(studies.front().file + ": carries no evidence; compare ranks assessments by how well each "
                                                "explains the same evidence");
    for (std::size_t k = 1; k < studies.size(); ++k)
        check_same_evidence(studies.front(), studies[k]);
    for (const Study& study : studies)
        check_memory(study, available_bytes());
    const unsigned threads = usable_thread_count(options.threads);
    PluginSet plugins(options.plugins);
    std::vector<BoundStudy> bound;
    bound.reserve(studies.size());
    for (const Study& study : studies)
        bound.push_back(bind_study(plugins, study));
    ResultsFolder results(options.output ? *options.output : std::filesystem::path("compare-results"),
                          options.studies);

    StatusLine status_line;
    Progress progress(status_line.when(!options.quiet && stderr_is_terminal()));
    std::vector<Ranked> ranked;
    for (std::size_t k = 0; k < studies.size(); ++k) {
        // Each study's own results in a folder of its own, numbered as given.
        const std::string folder = std::to_string(k + 1) + "-" + options.studies[k].stem().string();
        std::filesystem::create_directory(results.staging() / folder);
        StudyRun run = run_study(studies[k], bound[k],
                                 {.staging = results.staging() / folder, .target = results.target() / folder,
                                  .threads = threads, .keep_samples = false, .study_file = options.studies[k]},
                                 progress);
        ranked.push_back({options.studies[k], folder, std::move(run)});
    }
    progress.finish();
    auto log_evidence = [](const Ranked& r) {
        const double v = r.run.report.updated ? r.run.report.updated->log_evidence : -INFINITY;
        return std::isnan(v) ? -INFINITY : v;
    };
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const Ranked& a, const Ranked& b) { return log_evidence(a) > log_evidence(b); });
    const double best = log_evidence(ranked.front());

    Json list = Json::array();
    std::ostringstream csv;
    csv << "rank,study,method,log_evidence,bayes_factor_to_best,beta_updated_at_end,t_years\n";
    std::ostringstream table;
    char line[512];
    std::snprintf(line, sizeof line, "%4s  %-36s %-10s %14s %14s %10s\n", "rank", "study", "updating",
                  "log evidence", "Bayes factor", "beta(end)");
    table << line;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const StudyReport& report = ranked[k].run.report;
        const UpdatedResults* u = report.updated ? &*report.updated : nullptr;
        const double le = log_evidence(ranked[k]);
        // Relative to the best: 1 for it, below 1 for the others.
        const double factor = std::isfinite(le) && std::isfinite(best) ? std::exp(le - best) : 0.0;
        const double end = report.study->time.end;
        const double beta_end =
            u != nullptr && !u->collapsed && !u->curve.empty() ? u->curve.back().beta : std::nan("");
        list.push_back({{"rank", k + 1},
                        {"study", ranked[k].file.string()},
                        {"results", ranked[k].folder},
                        {"method", u != nullptr ? u->method : "none"},
                        {"log_evidence", json_number(le)},
                        {"bayes_factor_to_best", json_number(factor)},
                        {"t_years", end},
                        {"beta_updated", json_number(beta_end)},
                        {"residual_service_life_years",
                         u != nullptr && u->residual_service_life() ? Json(*u->residual_service_life())
                                                                    : Json(nullptr)}});
        csv << k + 1 << ',' << ranked[k].file.string() << ',' << (u != nullptr ? u->method : "none") << ','
            << (std::isfinite(le) ? format_number(le) : "") << ',' << format_number(factor) << ','
            << (std::isfinite(beta_end) ? format_number(beta_end) : "") << ',' << format_number(end) << '\n';
        std::snprintf(line, sizeof line, "%4zu  %-36s %-10s %14.4f %14.4g %10s\n", k + 1,
                      ranked[k].file.filename().string().c_str(), u != nullptr ? u->method : "none", le, factor,
                      std::isfinite(beta_end) ? quoted_number(beta_end).c_str() : "-");
        table << line;
    }
    const Json compare = {{"evidence_items", studies.front().evidence.size()},
                          {"ranked_by", "log marginal likelihood of the evidence"},
                          {"studies", list}};
    write_file_atomically(results.staging() / "compare.json",
                          compare.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    write_file_atomically(results.staging() / "compare.csv", csv.str());
    results.commit();
    if (!options.quiet) {
        std::printf("%zu studies with the same %zu items of evidence, ranked by how well each explains it:\n%s",
                    studies.size(), studies.front().evidence.size(), table.str().c_str());
        std::printf("Bayes factor: the evidence's likelihood under each study over that under the best.\n");
        std::printf("results: %s (compare.json, compare.csv, and each study's own folder)\n",
                    results.target().string().c_str());
    }
    return exit_ok;
}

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

extern const CommandRow compare_row = {"compare",
                                       "assessments with the same evidence, ranked by how well each explains it",
                                       make_command<CompareCommand>};

}  // namespace dur::host
