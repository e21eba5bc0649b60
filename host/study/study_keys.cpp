/*
 * Describes the keys of a study's TOML as display text: for each key its table, kind of value,
 * unit, default, accepted values and meaning. One constant array holds all the rows, and the three
 * functions at the end read it: one hands out the rows, the others derive from them the keys of a
 * table and the names of the tables. Row order is therefore output order, and the rows of one
 * table have to stay together. Nothing here is mutable, so the functions can be called in any
 * order.
 */
#include "study/study_keys.h"

#include <iterator>
#include <string_view>

namespace dur::host {
namespace {

// In the order a message lists them: at the top level the study's own keys,
// then the analyses' settings.
constexpr StudyKey keys[] = {
    {"", "export", "text", "", "required, or a [model] table", "an export of the plug-ins (their input layouts)",
     "the model the study evaluates"},
    {"", "model", "table", "", "none", "the keys of [model]", "an own model in a shared library, in place of export"},
    {"", "samples", "whole number", "", "required", "at least 2 and at most 4294967295",
     "how many samples are drawn (the most, with target_cov); the reliability methods' budget of calls"},
    {"", "method", "text", "", "\"lhs\"", "a sampling method", "how the samples are drawn"},
    {"", "seed", "whole number", "", "1", "at least 0", "the seed of the random streams: one seed, one result"},
    {"", "target_beta", "number", "", "1.3", "finite",
     "the target reliability index: the year beta first falls below it is reported"},
    {"", "time", "table", "years", "{ start = 0, end = 100, step = 1 }", "the keys of time",
     "the times a time-dependent study is evaluated at"},
    {"", "inputs", "table", "", "every input at its reference value", "one key per input symbol",
     "each input as a number or a distribution"},
    {"", "correlation", "array of tables", "", "none", "the keys of [[correlation]]",
     "correlations between random inputs"},
    {"", "analysis", "list of texts", "", "[\"sampling\"]", "analyses", "what the study computes"},
    {"", "target_cov", "number", "", "0", "strictly between 0 and 1",
     "sampling stops once the coefficient of variation of the estimated Pf is this small; left out, every "
     "sample is spent"},
    {"", "evidence", "array of tables", "", "none", "the keys of [[evidence]]", "what inspections found"},
    {"", "evidence_file", "text", "", "none", "a CSV file beside the study: age,value[,sd]",
     "measured depths, one row each"},
    {"", "evidence_sd", "number", "mm", "none", "greater than 0",
     "the measurement error of the rows of evidence_file that give none"},
    {"", "updating", "text", "", "\"auto\"", "\"auto\", \"weighting\", \"posterior\"",
     "how evidence updates the samples: by weights, by sampling the posterior, or by weights while enough "
     "samples keep weight"},
    {"", "posterior_samples", "whole number", "", "samples, but at least 1000 and at most 100000",
     "at least 1000 and at most 4294967295", "how many samples of the posterior are drawn"},
    {"", "member", "table", "", "none", "the keys of [member]", "a member whose inputs vary over its surface"},
    {"", "propagation", "table", "", "none", "the keys of [propagation]",
     "takes the study past depassivation, to a later limit"},
    {"", "costs", "table", "", "none", "the keys of [costs]", "the expected cost of the study's failures"},
    {"", "protection", "table", "", "none", "the keys of [protection]",
     "a surface protection that delays exposure while it lasts"},
    {"", "sobol_samples", "whole number", "", "10000", "at least 100 and at most 100000000",
     "N of the pick-freeze design, which makes N (groups + 2) calls (with \"sobol\")"},
    {"", "sobol_estimator", "text", "", "\"martinez\"", "\"saltelli\", \"jansen\", \"martinez\"",
     "the estimator of the indices (with \"sobol\")"},
    {"", "sobol_bootstrap", "whole number", "", "200", "at least 10 and at most 100000",
     "bootstrap replicates for the confidence intervals (with \"sobol\")"},
    {"", "sobol_at", "number", "years", "the year beta crosses target_beta, else the last time",
     "a time of the grid", "the time whose result the indices share out (with \"sobol\")"},
    {"", "subset_p0", "number", "", "0.1", "greater than 0 and at most 0.5",
     "the share of each level that seeds the next (with \"subset\")"},
    {"", "subset_samples", "whole number", "", "2000", "at least 100 and at most 100000000",
     "samples of each level (with \"subset\")"},
    {"", "subset_max_levels", "whole number", "", "20", "at least 1 and at most 100",
     "the most levels before the run stops (with \"subset\")"},

    {"time", "start", "number", "years", "0", "at least 0", "the first time"},
    {"time", "end", "number", "years", "100", "not before start", "the last time"},
    {"time", "step", "number", "years", "1", "greater than 0; at most 100000 steps", "the step between times"},

    {"inputs.SYMBOL", "dist", "text", "", "required unless the input is a number",
     "a distribution; with fit, \"best\" or a distribution that can be fitted",
     "the input's distribution; its parameters are keys beside it"},
    {"inputs.SYMBOL", "fit", "text", "", "none", "a CSV file beside the study, with a header",
     "a survey to fit the distribution to, by maximum likelihood"},
    {"inputs.SYMBOL", "column", "text", "", "the input's symbol", "a column of the fit's file",
     "the survey's column that holds the input"},

    {"correlation", "inputs", "list of texts", "", "required", "two different random inputs",
     "the pair that is correlated"},
    {"correlation", "rank", "number", "", "none: rank or pearson is required", "strictly between -1 and 1",
     "a rank (Spearman) correlation"},
    {"correlation", "pearson", "number", "", "none: rank or pearson is required", "strictly between -1 and 1",
     "a linear (Pearson) correlation"},

    {"evidence", "kind", "text", "", "required", "a kind of evidence", "what the inspection found"},
    {"evidence", "age", "number", "years", "required", "greater than 0, within the time grid",
     "the age of the structure at the inspection"},

    {"model", "library", "text", "", "required", "a shared library, beside the study or by path",
     "the library that holds the model"},
    {"model", "export", "text", "", "required", "a function of the library", "the model's function"},
    {"model", "inputs", "list of texts", "", "required", "the symbols, in the order the function reads them",
     "the model's inputs"},
    {"model", "result", "text", "", "required", "\"limit_state\", \"time\", \"depth\"",
     "what the model returns: g (failure where g <= 0), an initiation time, or a depth"},
    {"model", "cover", "text", "", "none (required for \"depth\")", "one of inputs",
     "the input that is the cover, in mm"},
    {"model", "time", "text", "", "none (required for \"depth\")", "one of inputs",
     "the input that is the time, in years"},

    {"propagation", "limit", "text", "", "required", "a limit after depassivation",
     "the limit whose time the study computes"},
    {"propagation", "rate", "text", "", "required but for depassivation, unless a [propagation.model]",
     "a rate model", "how corrosion proceeds after depassivation"},
    {"propagation", "model", "table", "", "none", "the keys of [propagation.model]",
     "an own model of the penetration, in place of rate"},

    {"propagation.model", "library", "text", "", "required", "a shared library, beside the study or by path",
     "the library that holds the model"},
    {"propagation.model", "export", "text", "", "required", "a function of the library", "the model's function"},
    {"propagation.model", "inputs", "list of texts", "", "required",
     "the symbols, in the order the function reads them", "the model's inputs"},
    {"propagation.model", "time", "text", "", "required", "one of inputs",
     "the input that is the years since depassivation; the model returns a penetration in µm"},

    {"member", "length", "number", "m", "required", "greater than 0, a whole number of cells",
     "the member's length"},
    {"member", "width", "number", "m", "0", "0 (a line: a beam, a pile) or a whole number of cells",
     "the member's width"},
    {"member", "cell", "number", "m", "required", "greater than 0, at most the member",
     "the side of a square cell; each cell draws its own inputs"},
    {"member", "fields", "list of texts", "", "required", "random inputs, each once",
     "the inputs that vary over the member"},
    {"member", "correlation", "text", "", "\"exponential\"", "\"exponential\", \"gaussian\"",
     "how the fields' correlation falls off with distance"},
    {"member", "correlation_length", "number", "m", "required", "greater than 0",
     "the distance of the correlation's fall"},
    {"member", "realisations", "whole number", "", "1000", "at least 2 and at most 25000000 (with the times)",
     "realisations of the member"},
    {"member", "extent_thresholds", "list of numbers", "", "none", "each strictly between 0 and 1, each once",
     "shares of the member whose probability of being exceeded is reported"},
    {"member", "field_method", "text", "", "the first of \"cholesky\", \"circulant\", \"kl\" that applies",
     "\"cholesky\", \"circulant\", \"kl\"", "how the fields are drawn"},
    {"member", "kl_variance", "number", "", "0.99", "greater than 0 and at most 1",
     "the share of the variance a Karhunen-Loeve expansion keeps"},

    {"costs", "currency", "text", "", "\"\"", "any", "the currency's label in reports"},
    {"costs", "unit", "text", "", "\"m2\"", "\"m2\", \"element\"", "what each cost is of"},
    {"costs", "initial", "number", "", "0", "at least 0", "the cost at year 0"},
    {"costs", "repair", "number", "", "required", "at least 0", "one repair of the whole unit"},
    {"costs", "repair_share", "number", "", "1", "between 0 and 1",
     "the share of the unit each repair mends (a member's: the share that reached the limit)"},
    {"costs", "repair_interval", "number", "years", "required", "greater than 0; at most 100000 repairs",
     "the years between repairs after the first (a member's cells are repaired once)"},
    {"costs", "discount_rate", "number", "per year", "required", "at least 0", "the real discount rate"},
    {"costs", "inflation", "number", "per year", "0", "greater than -1", "the growth of costs"},
    {"costs", "horizon", "number", "years", "required", "greater than 0, within the time grid",
     "the years the costs are summed over"},

    {"protection", "life", "number or distribution", "years", "required", "greater than 0",
     "how long one application keeps exposure off"},
    {"protection", "cost", "number", "", "required", "at least 0", "each application"},
    {"protection", "reapply", "number", "years", "none: applied once", "greater than 0",
     "the years between applications"},
};

}  // namespace

// The span views the array itself and copies nothing; the array has static storage, so the view
// can be kept for the life of the program. Its length comes from the array's type, so an added row
// reaches callers with no count to update. Some texts repeat numbers that study_file.h also holds:
// 4294967295 for samples is max_study_samples, the 100000 steps of time are max_time_steps, and
// the defaults 1 for seed and 1.3 for target_beta match Study's initialisers. No code ties them
// together, so a change on one side has to be made by hand on the other.
std::span<const StudyKey> study_key_table() { return keys; }

// The name has to match a row's table text in full; there is no prefix or nested matching.
// "propagation" gives limit, rate and model, and the keys inside its model table come only under
// "propagation.model". Likewise the keys of a single input are found under the literal name
// "inputs.SYMBOL", not under "inputs" or a real symbol, and they are just dist, fit and column: a
// distribution's own parameters have no rows here. A name that no row carries gives an empty list,
// not an error.
std::vector<const char*> study_keys_of(std::string_view table)
{
    // Only the vector belongs to the caller. Its elements point at the string literals of the
    // rows, so they stay valid after the vector is gone and must not be freed.
    std::vector<const char*> listed;
    // The whole array is scanned, with no stop after the first run of matches, so this function
    // would still find every key if a table's rows were split up; study_key_tables would not cope
    // with that. The comparison goes through the string_view, so it compares characters and not
    // addresses, and a caller's name need not be null-terminated.
    for (const StudyKey& k : keys)
        if (table == k.table)
            listed.push_back(k.key);
    // The keys come in row order: "time" gives start, end, step. Nothing is sorted or
    // deduplicated, so a key entered twice for one table would be listed twice.
    return listed;
}

// Finds the names by noting where the table changes from one row to the next, which is why each
// table's rows must be adjacent. A row for "time" added after those of "member", say, would make
// "time" appear a second time.
std::vector<const char*> study_key_tables()
{
    // As in study_keys_of, the elements point at literals with static storage, so no text is
    // copied.
    std::vector<const char*> tables;
    // The empty test must come first, since back() on an empty vector is undefined; it also lets
    // the first row in unconditionally. Wrapping back() in a string_view makes this a comparison
    // of text: equal literals are not guaranteed to share an address, so comparing bare pointers
    // could list a table once per row. For the three rows of "correlation", the first differs from
    // "inputs.SYMBOL" before it and is added, and the other two equal the last name and are
    // skipped.
    for (const StudyKey& k : keys)
        if (tables.empty() || std::string_view(tables.back()) != k.table)
            tables.push_back(k.table);
    // The names are in order of first appearance, so "propagation" precedes "propagation.model".
    // Each can be passed to study_keys_of as it stands, and doing so for all of them in turn
    // yields the key of every row once, in the array's order.
    return tables;
}

}  // namespace dur::host
