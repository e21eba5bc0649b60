/*
 * Turns the TOML text of a study into a checked Study, or throws an InputError that gives the file
 * and, where there is one, the line. A parser object holds the TOML root and one Study, and its
 * read methods fill that Study table by table. Their order matters: the model and its propagation
 * fix the layout of inputs, the inputs fix the list of random variables, correlations index into
 * that list, and evidence is checked against the model, the analyses and the time grid. Surveys
 * and evidence in CSV files are read on the way, found relative to the study file, and their
 * hashes are kept. The small functions at the end answer questions about a finished Study and lay
 * out its times.
 */
#include "study/study_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include <toml++/toml.h>

#include "frame/screen_inputs.h"
#include "platform/fnv_hash.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "probability/standard_space.h"
#include "platform/toml_document.h"
#include "platform/user_file.h"
#include "plugins/own_model.h"
#include "study/analysis_settings_table.h"
#include "study/costs_table.h"
#include "study/member_table.h"
#include "study/propagation_table.h"
#include "study/study_keys.h"
#include "study/survey_column.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// Iman-Conover needs the permuted scores of the correlated inputs to be
// linearly independent: a few samples more than inputs, and never fewer
// than this.
constexpr std::size_t min_correlated_samples = 10;

// "export or [model], samples, ...": a study names one of the first two.
std::string top_key_list()
{
    JoinedNames list;
    // "model" is dropped and "export" is rewritten to cover both, so the two alternatives appear
    // as one entry of the list.
    for (const std::string key : study_keys_of(""))
        if (key != "model")
            list.add(key == "export" ? "export or [model]" : key);
    return list.text();
}

// One method per table of the file; each checks everything it reads.
// A file's bytes as a study's data file keeps them: their hash in hex.
std::string hex_hash(std::string_view text)
{
    // Sixteen hex digits for 64 bits, and the terminating zero. The format pads with leading
    // zeros, so each hash has the same length.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(text)));
    return hex;
}

// Reads one study. Each method takes its table from root_, checks it and writes to study_; a
// failed check throws, so a Study that breaks a rule tested here does not reach the caller. Later
// methods rely on what earlier ones stored, so a new table must be read after those it refers to.
class StudyParser {
public:
    // The root is kept by reference and must outlive the parser. The name is stored at once,
    // because every error message begins with it and relative data files are looked up beside it.
    StudyParser(const toml::table& root, std::string name) : root_(root) { study_.file = std::move(name); }

    // For one call per parser: the study is moved out at the end.
    Study parse()
    {
        // The model comes first, since export_info decides what the rest may contain. Propagation
        // must precede the inputs, because it replaces export_info with a longer layout; the
        // inputs must precede the correlations, which refer to random inputs by index.
        read_top_level();
        read_time();
        read_propagation();
        read_inputs();
        read_correlations();
        // Needs the analyses, the time grid and the propagation already read. read_updating() in
        // turn tests whether this found any evidence.
        read_evidence();
        read_updating();
        check_analyses_have_random_inputs();
        read_analysis_settings(root_, study_);
        // The optional tables come last, as their readers are handed the study filled so far.
        if (const toml::node* n = root_.get("member"))
            study_.member = read_member_table(*n, study_);
        if (const toml::node* n = root_.get("costs"))
            study_.costs = read_costs_table(*n, study_);
        if (const toml::node* n = root_.get("protection"))
            study_.protection = read_protection_table(*n, study_, study_.warnings);
        // study_ is a member, so a plain return would copy it with all its vectors.
        return std::move(study_);
    }

private:
    // Both forms throw and do not return, so the code after a call may rely on the condition just
    // checked, such as a pointer not being null.
    [[noreturn]] void fail(const toml::node& at, const std::string& what) const { fail_at(line_of(at), what); }
    [[noreturn]] void fail_at(int line, const std::string& what) const
    {
        // Gives "study.toml:12: what", or "study.toml: what" when the line is 0 or less and so
        // tells nothing.
        throw InputError(study_.file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what);
    }

    // The key is passed for the message alone, so that nested values can be named in full, as in
    // "time.start".
    double finite_number(const toml::node& node, const std::string& key) const
    {
        const auto v = node.value<double>();
        if (!v)
            fail(node, key + " must be a number");
        // TOML allows inf and nan as numbers. Refusing them here lets the range checks of the
        // callers assume an ordinary value.
        if (!std::isfinite(*v))
            fail(node, key + " must be a finite number");
        return *v;
    }

    void read_top_level()
    {
        // Unknown keys are refused before any value is read: a misspelt optional key would
        // otherwise be passed over and its default used without a word.
        const std::vector<const char*> known = study_keys_of("");
        for (const auto& [key, node] : root_)
            if (std::find(known.begin(), known.end(), key.str()) == known.end())
                fail(node, "unknown key \"" + std::string(key.str()) + "\" (expected " + top_key_list() + ")");

        const toml::node* export_node = root_.get("export");
        // Exactly one of export and [model] must be there. Whichever it is, export_info is not
        // null after this block, and the later methods dereference it without a test.
        if (const toml::node* model = root_.get("model")) {
            if (export_node != nullptr)
                fail(*export_node, "a study names either export = \"NAME\" or a [model] table, not both");
            read_model(*model);
        } else {
            if (export_node == nullptr || !export_node->is_string())
                fail_at(1, "export = \"NAME\" (one of " + export_list() + ") or a [model] table is required");
            const std::string export_name = *export_node->value<std::string>();
            study_.export_info = find_export(export_name);
            if (study_.export_info == nullptr)
                fail(*export_node, "unknown export \"" + export_name + "\" (expected one of " + export_list() + ")");
        }

        if (const toml::node* n = root_.get("samples")) {
            // The range is tested on the signed value, before the cast: a negative number cast to
            // size_t would become an enormous count.
            const auto v = n->value<std::int64_t>();
            if (!v || *v < 2 || *v > max_study_samples)
                fail(*n, "samples must be a whole number, at least 2 and at most " + std::to_string(max_study_samples));
            study_.samples = static_cast<std::size_t>(*v);
            study_.samples_line = line_of(*n);
        } else {
            fail_at(1, "samples = N is required");
        }
        if (const toml::node* n = root_.get("method")) {
            const auto v = n->value<std::string>();
            // A value that is not text and a name the method table lacks both give null, and so
            // share one message. Without the key the study keeps the method it started with.
            study_.method = v ? find_sampling_method(*v) : nullptr;
            study_.method_line = line_of(*n);
            if (study_.method == nullptr)
                fail(*n, "method must be " + sampling_method_list());
        }
        if (const toml::node* n = root_.get("seed")) {
            const auto v = n->value<std::int64_t>();
            // The seed is stored unsigned, where -1 would turn into 2^64 - 1.
            if (!v || *v < 0)
                fail(*n, "seed must be a whole number >= 0");
            study_.seed = static_cast<std::uint64_t>(*v);
            study_.seed_line = line_of(*n);
        }
        if (const toml::node* n = root_.get("target_beta"))
            study_.target_beta = finite_number(*n, "target_beta");
        // A target that is given is thus above 0, which is what samples_one_at_a_time() tests for.
        if (const toml::node* n = root_.get("target_cov")) {
            study_.target_cov = finite_number(*n, "target_cov");
            if (!(study_.target_cov > 0.0 && study_.target_cov < 1.0))
                fail(*n, "target_cov must lie strictly between 0 and 1");
        }
        if (const toml::node* n = root_.get("analysis"))
            read_analyses(*n);
    }

    // Sobol indices share out a variance, subset simulation climbs towards
    // failure through the random inputs: without one there is no variance
    // and Pf is 0 or 1, which a single call tells.
    void check_analyses_have_random_inputs() const
    {
        // Runs after read_inputs(), when the list of random inputs is complete. The analysis node
        // is fetched again to give the error its line.
        const toml::node* n = root_.get("analysis");
        if (n == nullptr || !study_.random.empty())
            return;
        // If both analyses were asked for, sobol is the one named, as the first failure throws.
        for (const char* analysis : {"sobol", "subset"})
            if ((std::string_view(analysis) == "sobol" ? study_.analyses.sobol : study_.analyses.subset))
                fail(*n, std::string("analysis \"") + analysis + "\" needs a random input; every input of this study "
                         "is fixed, so its result is one number (durhost eval gives it)");
    }

    void read_model(const toml::node& n)
    {
        // The model's description is held by own_export, and export_info points into it, just as
        // it points to a built-in export in the other case.
        study_.own_export = read_model_table(n, study_.file);
        study_.export_info = &study_.own_export->info;
        if (study_.export_info->kind == ResultKind::limit_state) {
            // Refused here, so read_time() finds no time table for such a model and the grid set
            // below stands.
            if (const toml::node* t = root_.get("time"))
                fail(*t, "a limit_state model has no time grid: it gives one Pf and beta");
            // A grid of a single time, 0. The step of 1 has no other use than to keep the division
            // in times() defined: (0 - 0) / 1 gives zero steps, hence one time.
            study_.time = TimeGrid{0.0, 0.0, 1.0};
        }
    }

    // [propagation]: the study is taken past depassivation, and its layout
    // grows by the inputs of the stages after it.
    void read_propagation()
    {
        // Without the table, study_.propagation stays null, and that is how the other methods tell
        // a study that ends at initiation.
        const toml::node* n = root_.get("propagation");
        if (n == nullptr)
            return;
        // The reader is given the initiation model's info, so export_info may be replaced by the
        // extended one only after this call. From then on the layout holds the initiation inputs
        // first, up to position head, and the later stages' inputs after them.
        study_.propagation = read_propagation_table(*n, root_, *study_.export_info, study_.file);
        study_.export_info = &study_.propagation->info;
    }

    void read_analyses(const toml::node& n)
    {
        const toml::array* list = n.as_array();
        const std::string expected = "analysis must be a list of " + analysis_name_list();
        if (list == nullptr || list->empty())
            fail(n, expected);
        // A list replaces the default choice instead of adding to it: sampling is switched off
        // here and comes back only if the list names it. read_evidence() depends on that flag.
        study_.analyses = Analyses{.sampling = false};
        for (const toml::node& entry : *list) {
            const auto name = entry.value<std::string>();
            const AnalysisKind* known = name ? find_analysis(*name) : nullptr;
            if (known == nullptr)
                fail(entry, expected);
            // The table row holds a pointer to the flag's member, so a new analysis needs a row
            // and a flag but no new branch here. A name listed twice sets the same flag again.
            study_.analyses.*(known->flag) = true;
        }
    }

    void read_time()
    {
        const toml::node* n = root_.get("time");
        if (n == nullptr)
            return;
        const toml::table* t = n->as_table();
        if (t == nullptr)
            fail(*n, "time must be a table { start = ..., end = ..., step = ... }");
        // Kept for messages that come after parsing, when the TOML nodes are no longer at hand.
        study_.time_line = line_of(*n);
        // A key that is left out keeps the value the grid already has, so { end = 80 } changes the
        // end alone.
        for (const auto& [key, value] : *t) {
            const std::string k(key.str());
            if (k == "start")
                study_.time.start = finite_number(value, "time.start");
            else if (k == "end")
                study_.time.end = finite_number(value, "time.end");
            else if (k == "step")
                study_.time.step = finite_number(value, "time.step");
            else
                fail(value, "unknown key \"" + k + "\" in time (expected " + join_names(study_keys_of("time")) + ")");
        }
        // Checked after the loop, on the whole grid, because a given value must also agree with
        // those left at their defaults. The step is tested before it is divided by.
        const TimeGrid& g = study_.time;
        if (!(g.start >= 0.0))
            fail(*n, "time start must be >= 0");
        if (!(g.step > 0.0))
            fail(*n, "time step must be > 0");
        if (!(g.end >= g.start))
            fail(*n, "time end must not be before start");
        // The comparison is negated so that a quotient that overflows to infinity, from a tiny
        // step, is refused too. A grid from 0 to 100 by 0.5 counts as 200 steps, though it has 201
        // times.
        if (!((g.end - g.start) / g.step <= static_cast<double>(max_time_steps)))
            fail(*n, "time grid has more than " + std::to_string(max_time_steps) + " steps");
    }

    void read_inputs()
    {
        const ExportInfo& info = *study_.export_info;
        // Every position starts at its reference value, so an input the file does not mention
        // keeps it. A NaN marks an input with no reference, which the loop further down insists on
        // being given.
        study_.fixed = reference_vector(info);
        // One entry per position, at index position - 1: the line that gave the input, or 0 for
        // not given.
        study_.given_at.assign(info.layout.size(), 0);
        const toml::node* n = root_.get("inputs");
        if (n != nullptr) {
            const toml::table* inputs = n->as_table();
            if (inputs == nullptr)
                fail(*n, "[inputs] must be a table of symbol = value or { dist = ... }");
            for (const auto& [key, value] : *inputs)
                read_input(std::string(key.str()), value);
        }
        // An own model has no reference values, nor have most inputs of the
        // stages after depassivation: each is given, but the time of a
        // depth, which the grid sets.
        for (const InputRow& row : info.layout)
            if (study_.given_at[static_cast<std::size_t>(row.position - 1)] == 0 && std::isnan(row.reference) &&
                !(info.kind == ResultKind::depth && row.position == info.time_position))
                fail(n != nullptr ? *n : static_cast<const toml::node&>(root_), not_given(row));
        // The layout's order, whatever the file's.
        std::sort(study_.random.begin(), study_.random.end(),
                  [](const RandomInput& a, const RandomInput& b) { return a.row.position < b.row.position; });
        // Sized after the sort, as its rows follow the order of study_.random. With no
        // correlations in the file this identity matrix is the final one.
        study_.copula.assign(study_.random.size(), std::vector<double>(study_.random.size(), 0.0));
        for (std::size_t i = 0; i < study_.random.size(); ++i)
            study_.copula[i][i] = 1.0;
    }

    // What a missing input is told: an own model's, or one that the limit
    // or the rate after depassivation reads.
    std::string not_given(const InputRow& row) const
    {
        // Tells three cases apart by position and symbol: an input of the initiation model
        // (position up to head), a known input of the later stages, and an input of the user's own
        // propagation model.
        const Propagation* p = study_.propagation.get();
        if (p == nullptr || static_cast<std::size_t>(row.position) <= p->head)
            return std::string("the model's input ") + row.symbol + " is not given in [inputs]";
        if (const StageInputRow* stage = find_stage_input(row.symbol)) {
            // p0 gets its own words because the limit is not what asks for it: it is needed when
            // the model has no cover from which to work it out.
            if (stage->input == StageInput::p0)
                return std::string("[propagation] needs p0 (") + stage->meaning + ", " + stage->unit +
                       ") in [inputs]: this model names no cover to compute it from";
            return std::string("limit = \"") + p->limit->key + "\" needs " + row.symbol + " (" + stage->meaning +
                   ", " + stage->unit + ") in [inputs]";
        }
        return std::string("the input ") + row.symbol + " of [propagation.model] is not given in [inputs]";
    }

    void read_input(const std::string& symbol, const toml::node& value)
    {
        const ExportInfo& info = *study_.export_info;
        // Looked up in the current layout, which with propagation includes the later stages'
        // inputs.
        const auto row = find_row(info, symbol);
        // Must come before the general message: the symbol is a real one, and the user should
        // learn that the chosen limit does not read it, not that it is unknown.
        if (!row && study_.propagation && find_stage_input(symbol))
            fail(value, symbol + " is not read by this study's [propagation] (limit = \"" +
                            study_.propagation->limit->key + "\"; it reads " + stage_reads_list(*study_.propagation) +
                            ")");
        if (!row)
            fail(value, "unknown input \"" + symbol + "\" for " + info.name + " (expected one of " +
                            symbol_list(info) + ")");
        const auto index = static_cast<std::size_t>(row->position - 1);
        // TOML itself refuses a repeated key, so a second hit comes from two spellings that lead
        // to the same row. That is why positions are compared and not symbols.
        if (const int earlier = study_.given_at[index]; earlier > 0)
            fail(value, symbol + " gives " + row->symbol + " (position " + std::to_string(row->position) +
                            ") a second time; line " + std::to_string(earlier) + " gives it already");
        study_.given_at[index] = line_of(value);
        // The grid sets the age in a depth study, so a value here would compete with it.
        // read_inputs() makes the matching exception and does not ask for this input.
        if (info.kind == ResultKind::depth && row->position == info.time_position)
            fail(value, std::string(row->symbol) + " is set by the time grid in a depth study; give the grid "
                        "instead (time = { start, end, step })");

        // A bare number makes the input deterministic: it overwrites the reference value and adds
        // nothing to study_.random.
        if (value.is_number()) {
            const double x = finite_number(value, symbol);
            check_admissible(value, *row, x);
            study_.fixed[index] = x;
            return;
        }
        const toml::table* d = value.as_table();
        if (d == nullptr)
            fail(value, symbol + " must be a number or { dist = \"...\", ... }");
        // Must branch off before the loop below, which reads every key but dist as a number and
        // would refuse the texts of a fit.
        if (d->get("fit") != nullptr) {
            read_fitted_input(symbol, *row, *d, value);
            return;
        }
        const toml::node* kind = d->get("dist");
        if (kind == nullptr || !kind->is_string())
            fail(value, symbol + ": dist = \"normal\" (or another distribution) is required");
        // Every key but dist is taken as a parameter. Whether the values suit the kind is left to
        // Distribution::make, whose exception is given the input's line below.
        DistributionParameters params;
        for (const auto& [pkey, pvalue] : *d)
            if (pkey.str() != "dist")
                params[std::string(pkey.str())] = finite_number(pvalue, symbol + "." + std::string(pkey.str()));
        try {
            // Added in the file's order and sorted by position once all inputs are read, so an
            // index into study_.random means nothing yet. The entry in study_.fixed stays at its
            // reference value.
            study_.random.push_back({*row, Distribution::make(*kind->value<std::string>(), params), line_of(value)});
        } catch (const std::invalid_argument& e) {
            fail(value, symbol + ": " + e.what());
        }
        check_median(value, study_.random.back());
    }

    // { fit = "survey.csv", column = "cover", dist = "lognormal" | "best" }:
    // the distribution fitted to a column of a survey, by maximum
    // likelihood. A value the distribution cannot take is named at its own
    // line of the CSV.
    void read_fitted_input(const std::string& symbol, const InputRow& row, const toml::table& d,
                           const toml::node& value)
    {
        const std::vector<const char*> known = study_keys_of("inputs.SYMBOL");
        // All keys are checked first, so distribution parameters written beside fit are refused
        // and not silently ignored.
        for (const auto& [key, node] : d)
            if (std::find(known.begin(), known.end(), key.str()) == known.end())
                fail(node, symbol + ": unknown key \"" + std::string(key.str()) + "\" beside fit (expected " +
                               join_names(known) + ")");
        // Gives the fallback for a key that is absent, but fails on one that is present and empty
        // or not text.
        auto text_of = [&](const char* key, const std::string& fallback) {
            const toml::node* n = d.get(key);
            if (n == nullptr)
                return fallback;
            const auto v = n->value<std::string>();
            if (!v || v->empty())
                fail(*n, symbol + "." + key + " must be a non-empty text");
            return *v;
        };
        auto fit = std::make_shared<InputFit>();
        fit->file = text_of("fit", "");
        // Without a column key, the column is expected to bear the input's symbol as the file
        // writes it.
        fit->column = text_of("column", symbol);
        const toml::node* dist = d.get("dist");
        if (dist == nullptr)
            fail(value, symbol + ": dist = \"best\" or the kind to fit (one of " + fittable_list() + ") is required");
        const std::string kind = text_of("dist", "");
        fit->best = kind == "best";
        const std::vector<std::string> fittable = fittable_kinds();
        // Tested before the survey is opened, so that a wrong kind is reported even if the CSV is
        // missing too.
        if (!fit->best && std::find(fittable.begin(), fittable.end(), kind) == fittable.end())
            fail(*dist, symbol + ": a " + kind + " cannot be fitted (fit one of " + fittable_list() +
                            ", or \"best\"; or give its parameters)");
        // Relative to the study file's folder, not the working directory, so a study and its data
        // can be moved together. An absolute path in fit replaces the folder, as the / of
        // std::filesystem does.
        const std::filesystem::path path = std::filesystem::path(study_.file).parent_path() / fit->file;
        std::string text;
        try {
            // The failure is thrown again at the line of the fit key, which is where the user has
            // to change something.
            text = read_user_file(path, "a CSV of measurements with a header");
        } catch (const InputError& e) {
            fail(*d.get("fit"), e.what());
        }
        // The hash is taken from the same text that is parsed next, so it describes exactly the
        // data the fit used.
        study_.data_files.push_back({"the survey of " + symbol, hex_hash(text)});
        const SurveyColumn column = read_survey_column(text, path.string(), fit->column);
        // With a named kind each reading is tested, so the error can point into the CSV; lines[i]
        // is the line of values[i]. For "best" no kind is known yet, so there is no single rule to
        // test against.
        if (!fit->best)
            for (std::size_t i = 0; i < column.values.size(); ++i)
                if (const std::string problem = support_problem(kind, column.values[i]); !problem.empty())
                    throw InputError(path.string() + ":" + std::to_string(column.lines[i]) + ": " + fit->column +
                                     " = " + quoted_number(column.values[i]) + ": a fitted value " + problem);
        try {
            if (fit->best) {
                // Collects the reason for the case that nothing could be fitted, which the message
                // then passes on.
                std::string why;
                fit->candidates = fits_by_aic(column.values, &why);
                if (fit->candidates.empty())
                    fail(*dist, symbol + ": no distribution could be fitted to " + path.string() + ": " + why);
                // The first candidate becomes the input's distribution; the whole list is kept
                // beside it in the study.
                fit->fit = fit->candidates.front();
            } else {
                fit->fit = fit_distribution(kind, column.values);
            }
        } catch (const std::invalid_argument& e) {
            // The reader's words are about parameters the user never gave:
            // say what the readings are instead.
            fail(*dist, symbol + ": a " + kind + " cannot be fitted to " + readings_text(column, path, fit->column) +
                            " (the fitted distribution's " + e.what() + ")");
        }
        fit->values = column.values;
        try {
            // Braced initializers are evaluated from left to right, so fit->fit is read before the
            // last element moves the pointer away. Putting the pointer earlier would read through
            // null, and fit may not be used after this statement.
            study_.random.push_back(
                {row, Distribution::make(fit->fit.kind, fit->fit.parameters), line_of(value), std::move(fit)});
        } catch (const std::invalid_argument& e) {
            fail(value, symbol + ": the fitted " + kind + " cannot be sampled: " + e.what());
        }
        check_median(value, study_.random.back());
    }

    // "the 6 readings of column cover in near.csv, from 50 to 50.0000002,
    // nearly constant"
    static std::string readings_text(const SurveyColumn& column, const std::filesystem::path& path,
                                     const std::string& name)
    {
        // The column must hold at least one reading, since both iterators are dereferenced.
        const auto [low, high] = std::minmax_element(column.values.begin(), column.values.end());
        std::string text = "the " + std::to_string(column.values.size()) + " readings of column " + name + " in " +
                           path.string() + ", from " + exact_number(*low) + " to " + exact_number(*high);
        // The spread is judged relative to the larger magnitude. From 50 to 50.0000002 it is 2e-7,
        // against a limit of about 5e-5, so that is nearly constant. With <= a column of zeros,
        // where both sides are 0, counts as well.
        if (*high - *low <= 1e-6 * std::max(std::abs(*low), std::abs(*high)))
            text += ", nearly constant: give the value itself, or a distribution with its parameters";
        return text;
    }

    static std::string fittable_list()
    {
        return join_names(fittable_kinds());
    }

    // A deterministic input that the export's own screening refuses would be
    // reported by every call: an input error, before any call.
    void check_admissible(const toml::node& at, const InputRow& row, double x) const
    {
        const ExportInfo& info = *study_.export_info;
        // A stage input is held to its own two rules: admissible, which each has, then plausible,
        // which may be null.
        if (const StageInputRow* stage = stage_row(row)) {
            if (!stage->admissible(x))
                fail(at, std::string(row.symbol) + " = " + exact_number(x) + " is inadmissible: " + stage->meaning +
                             " " + stage->must_be);
            if (stage->plausible != nullptr && !stage->plausible(x))
                fail(at, std::string(row.symbol) + " = " + exact_number(x) + " " + stage->unit + ": the " +
                             stage->meaning + " " + stage->plausible_is);
        }
        // Matched by position. Inputs without a screening rule pass through the loop untouched.
        for (const ScreenedInput& checked : info.screened)
            if (checked.position == row.position && breaks_rule(x, checked.rule, NanPolicy::report))
                fail(at, std::string(row.symbol) + " = " + exact_number(x) + " is inadmissible for " + info.name +
                             ": " + row.message + " " + screening_rule_text(checked.rule));
    }

    // The stage input a position of the layout is, past the initiation
    // model's; null for any other.
    const StageInputRow* stage_row(const InputRow& row) const
    {
        // The position is tested before the symbol, so an initiation input that shares a stage
        // input's symbol is not mistaken for it. With head = 8, position 8 gives null and position
        // 9 is looked up.
        if (!study_.propagation || static_cast<std::size_t>(row.position) <= study_.propagation->head)
            return nullptr;
        return find_stage_input(row.symbol);
    }

    // A distribution of a stage input held to the rule of a fixed value at
    // its median: one that lies mostly where no value may is refused.
    void check_median(const toml::node& at, const RandomInput& input)
    {
        // Applies to stage inputs alone; a distribution of any other input returns here unchecked.
        const StageInputRow* stage = stage_row(input.row);
        if (stage == nullptr)
            return;
        const double median = input.distribution.quantile(0.5);
        // The plausible range is preferred where there is one, and the rule's wording below is
        // chosen by the same test so that the two agree.
        bool (*rule)(double) = stage->plausible != nullptr ? stage->plausible : stage->admissible;
        const std::string rule_text = stage->plausible != nullptr ? stage->plausible_is : stage->must_be;
        if (!rule(median))
            fail(at, std::string(input.row.symbol) + ": its distribution lies mostly where the " + stage->meaning +
                         " may not (median " + exact_number(median) + " " + stage->unit + "); it " + rule_text);
        // A tail there: said, not refused.
        for (const double p : {tail_probability, 1.0 - tail_probability})
            if (const double q = input.distribution.quantile(p); !rule(q)) {
                // A warning and not an error: it is stored in the study, with the file and line
                // already in the text, and parsing goes on.
                study_.warnings.push_back(study_.file + ":" + std::to_string(line_of(at)) + ": " +
                                          input.row.symbol + ": more than " + quoted_number(100.0 * tail_probability) +
                                          " % of its distribution lies where the " + stage->meaning + " may not (its " +
                                          quoted_number(100.0 * p) + " % quantile is " + exact_number(q) + " " +
                                          stage->unit + "; it " + rule_text + ")");
                // At most one warning per input. The lower tail is looked at first, so if both
                // tails break the rule the lower one is reported.
                break;
            }
    }

    // Searches the random inputs only, so a correlation with a fixed input is refused, and the
    // message lists the symbols that would do. The index holds because read_inputs() has already
    // sorted the list.
    std::size_t random_index(const toml::node& at, const std::string& symbol) const
    {
        const auto it = std::find_if(study_.random.begin(), study_.random.end(),
                                     [&](const RandomInput& ri) { return symbol == ri.row.symbol; });
        if (it == study_.random.end()) {
            JoinedNames names;
            for (const RandomInput& ri : study_.random)
                names.add(ri.row.symbol);
            fail(at, "correlation names \"" + symbol + "\", which is not a random input (random: " +
                         (names.empty() ? std::string("none") : names.text()) + ")");
        }
        return static_cast<std::size_t>(it - study_.random.begin());
    }

    void read_correlations()
    {
        const toml::node* n = root_.get("correlation");
        if (n == nullptr)
            return;
        const toml::array* list = n->as_array();
        if (list == nullptr)
            fail(*n, "correlations are written as [[correlation]] tables");
        // Runs parallel to study_.correlations: lines[k] is where correlation k was written, for
        // the duplicate message here and the checks afterwards.
        std::vector<int> lines;
        for (const toml::node& entry : *list) {
            const toml::table* c = entry.as_table();
            if (c == nullptr)
                fail(entry, "a [[correlation]] must be a table with inputs and rank");
            for (const auto& [key, value] : *c)
                if (key.str() != "inputs" && key.str() != "rank" && key.str() != "pearson")
                    fail(value, "unknown key \"" + std::string(key.str()) +
                                    "\" in correlation (expected inputs, and rank or pearson)");
            const toml::array* pair = c->get_as<toml::array>("inputs");
            if (pair == nullptr || pair->size() != 2 || !(*pair)[0].is_string() || !(*pair)[1].is_string())
                fail(entry, "correlation inputs must be two symbols, e.g. inputs = [\"w\", \"c\"]");
            const toml::node* rank_node = c->get("rank");
            const toml::node* pearson_node = c->get("pearson");
            // True when both keys are missing and when both are given, so exactly one passes.
            if ((rank_node == nullptr) == (pearson_node == nullptr))
                fail(entry, "a correlation needs either rank = (a rank correlation) or pearson = (a linear one), "
                            "a number in (-1, 1)");
            const bool pearson = pearson_node != nullptr;
            const toml::node& value_node = pearson ? *pearson_node : *rank_node;
            const char* key_name = pearson ? "pearson" : "rank";
            // Holds the linear correlation as well, when pearson was given; the flag stored with
            // the pair tells which it is.
            const double rank = finite_number(value_node, key_name);
            // The ends are excluded: at 1 or -1 one input would determine the other and the matrix
            // could not be positive definite.
            if (!(rank > -1.0 && rank < 1.0))
                fail(value_node, std::string(key_name) + " must lie strictly between -1 and 1 (got " +
                                     std::to_string(rank) + ")");
            const std::size_t first = random_index(entry, *(*pair)[0].value<std::string>());
            const std::size_t second = random_index(entry, *(*pair)[1].value<std::string>());
            if (first == second)
                fail(entry, "a correlation needs two different inputs");
            for (std::size_t k = 0; k < study_.correlations.size(); ++k) {
                const Correlation& seen = study_.correlations[k];
                // minmax puts each pair in ascending order, so (3, 1) and (1, 3) compare equal. A
                // pair given once by rank and once by pearson is a duplicate too.
                if (std::minmax(seen.first, seen.second) == std::minmax(first, second))
                    fail(entry, "the correlation of " + std::string(study_.random[first].row.symbol) + " and " +
                                    study_.random[second].row.symbol + " is given a second time; line " +
                                    std::to_string(lines[k]) + " gives it already");
            }
            study_.correlations.push_back({first, second, rank, pearson});
            lines.push_back(line_of(entry));
        }
        // An empty list passes through the loop, and check_correlations() takes the first element
        // of lines, which must then exist.
        if (!study_.correlations.empty())
            check_correlations(lines);
    }

    // The copula's correlation of a pair: for a rank correlation of a
    // Gaussian copula r = 2 sin(pi rho / 6), for a linear one the root of
    // Nataf's equation.
    double copula_value(const Correlation& c, int line) const
    {
        // For a rank correlation of 0.5 this is 2 sin(0.2618) = 0.518. As the rank approaches 1
        // the result approaches 2 sin(pi / 6) = 1, so the range (-1, 1) is kept.
        if (!c.pearson)
            return 2.0 * std::sin(M_PI * c.value / 6.0);
        try {
            // The linear correlation depends on the two distributions, so both are passed. A value
            // for which the function throws is reported at the line of that correlation.
            return copula_correlation(study_.random[c.first].distribution, study_.random[c.second].distribution,
                                      c.value);
        } catch (const std::invalid_argument& e) {
            fail_at(line, e.what());
        }
    }

    // The target correlation of the normal scores must be a correlation
    // matrix, and there must be samples enough to impose it.
    void check_correlations(const std::vector<int>& lines)
    {
        // A matrix that fails is the fault of the set and not of one pair, so such errors are
        // placed at the first correlation.
        const int line = lines.front();
        const std::size_t n = study_.random.size();
        study_.copula.assign(n, std::vector<double>(n, 0.0));
        for (std::size_t i = 0; i < n; ++i)
            study_.copula[i][i] = 1.0;
        for (std::size_t k = 0; k < study_.correlations.size(); ++k) {
            const Correlation& c = study_.correlations[k];
            // Written to both halves, as the matrix must be symmetric. Pairs the file does not
            // mention stay at 0, that is, uncorrelated.
            study_.copula[c.first][c.second] = study_.copula[c.second][c.first] = copula_value(c, lines[k]);
        }
        ScoreCorrelation& sc = study_.score_correlation;
        // Collects each input that occurs in some correlation once. The others are left out, so
        // the factor below covers no more inputs than it has to.
        for (const Correlation& c : study_.correlations)
            for (std::size_t j : {c.first, c.second})
                if (std::find(sc.inputs.begin(), sc.inputs.end(), j) == sc.inputs.end())
                    sc.inputs.push_back(j);
        // Ascending indices, hence the layout's order, so the factor does not depend on the order
        // of the [[correlation]] tables.
        std::sort(sc.inputs.begin(), sc.inputs.end());
        const std::size_t k = sc.inputs.size();
        Matrix target(k, std::vector<double>(k, 0.0));
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = 0; j < k; ++j)
                target[i][j] = study_.copula[sc.inputs[i]][sc.inputs[j]];
        // Also stores the factor. Pairs that are each allowed can still contradict one another: a
        // with b 0.9, b with c 0.9 and a with c -0.9 cannot all hold, and such a set fails here.
        if (!cholesky(target, sc.factor))
            fail_at(line, std::string(std::any_of(study_.correlations.begin(), study_.correlations.end(),
                                                  [](const Correlation& c) { return c.pearson; })
                                          ? "the correlations"
                                          : "the rank correlations") +
                              " do not form a positive definite matrix");
        // For 3 correlated inputs the floor of 10 decides, for 8 it is 2 * 8 = 16.
        const std::size_t needed = std::max(min_correlated_samples, 2 * k);
        if (study_.samples < needed)
            fail_at(line, "samples = " + std::to_string(study_.samples) + " is too few to impose rank correlations on " +
                              std::to_string(k) + " inputs; give at least " + std::to_string(needed));
    }


    // updating and posterior_samples: how the evidence is taken. Read after
    // the evidence, which they need.
    void read_updating()
    {
        const toml::node* method = root_.get("updating");
        const toml::node* particles = root_.get("posterior_samples");
        // Both keys are refused without evidence, where they would have no effect, so that the
        // user does not believe otherwise.
        for (const toml::node* n : {method, particles})
            if (n != nullptr && study_.evidence.empty())
                fail(*n, "updating and posterior_samples apply to a study with evidence; this one has none");
        if (method != nullptr) {
            const auto v = method->value<std::string>();
            // A value that is not text becomes an empty name, matches none of the three and ends
            // in the same message as an unknown one.
            const std::string name = v ? *v : "";
            if (name == "auto")
                study_.updating = UpdatingMethod::automatic;
            else if (name == "weighting")
                study_.updating = UpdatingMethod::weighting;
            else if (name == "posterior")
                study_.updating = UpdatingMethod::posterior;
            else
                fail(*method, "updating must be \"auto\", \"weighting\" or \"posterior\"");
        }
        if (particles != nullptr) {
            const auto v = particles->value<std::int64_t>();
            // Made signed to match the value read, so a negative number is compared as negative
            // and refused before the cast below.
            constexpr auto least = static_cast<std::int64_t>(min_posterior_particles);
            if (!v || *v < least || *v > max_study_samples)
                fail(*particles, "posterior_samples must be a whole number, at least " + std::to_string(least) +
                                     " and at most " + std::to_string(max_study_samples));
            study_.posterior_samples = static_cast<std::size_t>(*v);
            study_.posterior_samples_line = line_of(*particles);
        }
    }

    // [[evidence]] tables and evidence_file: what an inspection found.
    void read_evidence()
    {
        const toml::node* list_node = root_.get("evidence");
        const toml::node* file_node = root_.get("evidence_file");
        const toml::node* sd_node = root_.get("evidence_sd");
        if (sd_node != nullptr && file_node == nullptr)
            fail(*sd_node, "evidence_sd is the error sd of the rows of an evidence_file; no evidence_file is given");
        // The node that errors about evidence as a whole point to: the tables if there are any,
        // else the file key. With neither, the study has no evidence and nothing below runs.
        const toml::node* first = list_node != nullptr ? list_node : file_node;
        if (first == nullptr)
            return;
        const ExportInfo& info = *study_.export_info;
        if (info.kind == ResultKind::limit_state)
            fail(*first, "evidence needs a model of time (a depth or an initiation time); a limit_state model has "
                         "no age to inspect at");
        // Depends on read_analyses(): an analysis list that does not name sampling has switched it
        // off.
        if (!study_.analyses.sampling)
            fail(*first, "evidence updates the samples of a study: add \"sampling\" to analysis");
        if (list_node != nullptr) {
            const toml::array* list = list_node->as_array();
            if (list == nullptr)
                fail(*list_node, "evidence is written as [[evidence]] tables");
            for (const toml::node& entry : *list)
                read_evidence_item(entry);
        }
        // Appended after the tables' items, so the checks below run over both sources in one pass.
        if (file_node != nullptr)
            read_evidence_file(*file_node, sd_node);
        // The residual service life is read on the grid from the last
        // inspection on: an inspection after the grid has none.
        for (const Evidence& e : study_.evidence)
            if (e.age > study_.time.end)
                throw InputError(e.source + ": evidence at age " + quoted_number(e.age) +
                                 " years lies beyond the time grid, which ends at " + quoted_number(study_.time.end) +
                                 " years; extend time.end to at least " + quoted_number(e.age));
        // These two kinds describe stages after depassivation, which exist in the study only
        // through [propagation].
        for (const Evidence& e : study_.evidence)
            if ((e.kind->of == EvidenceOf::cracking || e.kind->of == EvidenceOf::penetration) && !study_.propagation)
                fail_at(source_line(e), std::string("evidence of kind \"") + e.kind->name +
                                            "\" is compared with what follows depassivation: the study needs a "
                                            "[propagation] table (limit and rate)");
        // Looked up at the first measured depth and not again, as the pointer is then set. A study
        // without such evidence leaves it null.
        for (const Evidence& e : study_.evidence)
            if (e.kind->of == EvidenceOf::depth && study_.depth_export == nullptr) {
                study_.depth_export = depth_export_of(info);
                if (study_.depth_export == nullptr)
                    fail_at(source_line(e), "a measured depth needs a model of depth; this model gives " +
                                                std::string(result_kind_name(info.kind)));
            }
    }

    static int source_line(const Evidence& e)
    {
        // Reads the number back from a source such as "study.toml:42". The last colon is the one
        // to split at, since a path may contain others, as in "C:/a.toml:42".
        return std::atoi(e.source.substr(e.source.rfind(':') + 1).c_str());
    }

    double evidence_number(const toml::table& t, const char* key, const std::string& kind) const
    {
        const toml::node* n = t.get(key);
        // A missing field has no node of its own, so the error is placed at the table.
        if (n == nullptr)
            fail(t, "evidence of kind \"" + kind + "\" needs " + key);
        return finite_number(*n, std::string("evidence ") + key);
    }

    void read_evidence_item(const toml::node& entry)
    {
        const toml::table* t = entry.as_table();
        if (t == nullptr)
            fail(entry, "an [[evidence]] must be a table with kind and age");
        const toml::node* kind_node = t->get("kind");
        const auto kind_name = kind_node != nullptr ? kind_node->value<std::string>() : std::nullopt;
        // Null for a kind that is missing, not text or unknown; all three get the same list of
        // valid names.
        const EvidenceKind* kind = kind_name ? find_evidence_kind(*kind_name) : nullptr;
        if (kind == nullptr) {
            JoinedNames names(", ", " or ");
            for (const EvidenceKind& k : evidence_kinds())
                names.add_quoted(k.name);
            fail(kind_node != nullptr ? *kind_node : entry, "evidence needs kind = " + names.text());
        }
        // The permitted keys are the two common ones and the fields of this kind, so a field that
        // belongs to another kind is refused rather than ignored.
        std::vector<std::string> allowed = {"kind", "age"};
        for (const EvidenceField& field : kind->fields)
            allowed.emplace_back(field.key);
        for (const auto& [key, value] : *t)
            if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
                fail(value, "unknown key \"" + std::string(key.str()) + "\" in evidence of kind \"" + *kind_name +
                                "\" (expected " + join_names(allowed) + ")");
            }
        // The source is kept as "file:line" because evidence may also come from a CSV;
        // source_line() takes the line from it again.
        Evidence e{.kind = kind, .age = evidence_number(*t, "age", *kind_name),
                   .source = study_.file + ":" + std::to_string(line_of(entry))};
        if (!(e.age > 0.0))
            fail(*t->get("age"), "evidence age must be greater than 0 (years)");
        for (const EvidenceField& field : kind->fields) {
            // The kind's table says which member each key fills, so one loop serves all kinds and
            // a new kind needs no code here.
            e.*field.member = evidence_number(*t, field.key, *kind_name);
            if (!field.admissible(e.*field.member))
                fail(*t->get(field.key), field.must_be);
        }
        // A check across the fields together, so it has to wait until the loop has filled them
        // all. It is optional, and returns the reason or null.
        if (kind->impossible != nullptr)
            if (const char* why = kind->impossible(e))
                fail(entry, why);
        study_.evidence.push_back(std::move(e));
    }

    void read_evidence_file(const toml::node& file_node, const toml::node* sd_node)
    {
        const auto file = file_node.value<std::string>();
        if (!file || file->empty())
            fail(file_node, "evidence_file must be the name of a CSV file (age,value[,sd])");
        // Left empty when evidence_sd is not given, and passed on that way, so the CSV reader can
        // tell no default from a number.
        std::optional<double> default_sd;
        if (sd_node != nullptr) {
            default_sd = finite_number(*sd_node, "evidence_sd");
            if (!(*default_sd > 0.0))
                fail(*sd_node, "evidence_sd must be greater than 0");
        }
        // Found beside the study file, like a survey.
        const std::filesystem::path path = std::filesystem::path(study_.file).parent_path() / *file;
        std::string text;
        try {
            text = read_user_file(path, "a CSV of measured depths (age,value[,sd])");
        } catch (const InputError& e) {
            fail(file_node, e.what());
        }
        study_.data_files.push_back({"the evidence file", hex_hash(text)});
        study_.evidence_sd = default_sd;
        std::vector<Evidence> rows = read_depth_csv(text, path.string(), default_sd);
        // Counts the items already read from [[evidence]] tables too, and is tested before the
        // rows are added.
        if (study_.evidence.size() + rows.size() > max_evidence_rows)
            fail(file_node, "more than " + std::to_string(max_evidence_rows) + " items of evidence");
        std::move(rows.begin(), rows.end(), std::back_inserter(study_.evidence));
    }

    // A reference to the caller's parsed document, not a copy.
    const toml::table& root_;
    Study study_;
};

}  // namespace

// Three conditions together: a model with one result and no time grid, sampling among the
// analyses, and a target set for the coefficient of variation.
bool samples_one_at_a_time(const Study& study)
{
    return study.export_info->kind == ResultKind::limit_state && study.analyses.sampling && study.target_cov > 0.0;
}

// This and the next two functions choose their words the same way: the limit's own when the study
// goes past depassivation, else those of initiation.
const char* result_name(const Study& study)
{
    return study.propagation ? study.propagation->limit->result : result_kind_name(study.export_info->kind);
}

const char* failure_name(const Study& study)
{
    return study.propagation ? study.propagation->limit->event : "initiation";
}

const char* failure_reached(const Study& study)
{
    return study.propagation ? study.propagation->limit->reached : "corrosion has started";
}

// Takes the layout's position, counted from 1, not an index into the list. Null means the input is
// fixed. The pointer is into the vector and lasts until that changes.
const RandomInput* Study::random_at(int position) const
{
    for (const RandomInput& input : random)
        if (input.row.position == position)
            return &input;
    return nullptr;
}

std::vector<double> TimeGrid::times() const
{
    std::vector<double> t;
    // Counted steps, so that rounding never drops the last time.
    const auto steps = static_cast<std::size_t>(std::floor((end - start) / step + 1e-9));
    // From 0 to 0.3 by 0.1 the quotient is 2.9999999999999996, which the small addition lifts past
    // 3, so four times result. Each is computed from the start, so rounding errors do not add up.
    // An end off the grid is not added: 0 to 1 by 0.3 stops at 0.9.
    for (std::size_t i = 0; i <= steps; ++i)
        t.push_back(start + static_cast<double>(i) * step);
    return t;
}

// The name need not be an existing file, but it opens each message, and the data files are sought
// in its folder.
Study parse_study(std::string_view text, const std::string& name)
{
    // The parser holds a reference to this temporary document, which lives until the end of the
    // full expression. Naming the parser in a statement of its own would leave that reference
    // dangling before parse() runs.
    return StudyParser(parse_toml(text, name), name).parse();
}

Study read_study(const std::filesystem::path& file)
{
    return parse_study(read_user_file(file, "a study file"), file.string());
}

}  // namespace dur::host
