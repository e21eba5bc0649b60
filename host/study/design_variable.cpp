/*
 * Resolves the name of an input to solve for, then makes copies of a study with that input set to
 * a trial value. find_design_variable() takes a deterministic input by its symbol, or one
 * parameter of a random input as symbol.parameter, and refuses inputs whose distribution is tied
 * to a survey or a linear correlation. study_with() relies on the position and index found then,
 * so a DesignVariable belongs with the study it came from or a copy with the same inputs.
 */
#include "study/design_variable.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "frame/screen_inputs.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// The entries take the form that find_design_variable() parses: the bare symbol for a
// deterministic input, and symbol.parameter for each parameter of a random one.
std::string solvable_list(const Study& study)
{
    const ExportInfo& info = *study.export_info;
    JoinedNames list;
    for (const InputRow& row : info.layout) {
        // The time: the grid's (--at's) for a depth, not read by an
        // initiation time.
        const bool time = info.kind != ResultKind::limit_state && row.position == info.time_position;
        const RandomInput* random = study.random_at(row.position);
        if (time)
            continue;
        if (random == nullptr) {
            list.add(row.symbol);
            continue;
        }
        for (const auto& [parameter, value] : random->distribution.parameters())
            list.add(std::string(row.symbol) + "." + parameter);
    }
    return list.text();
}

}  // namespace

DesignVariable find_design_variable(const Study& study, const std::string& name, const std::string& where)
{
    const std::string at = where.empty() ? "--solve " + name : where;
    const ExportInfo& info = *study.export_info;
    // The first dot splits the name: cover.mean gives the symbol cover and the parameter mean.
    // Without a dot, substr(0, npos) takes the whole name as the symbol.
    const std::size_t dot = name.find('.');
    const std::string symbol = name.substr(0, dot);
    const auto row = find_row(info, symbol);
    const std::string expected = " (expected one of " + solvable_list(study) + ")";
    if (!row)
        throw InputError(at + ": " + info.name + " has no input \"" + symbol + "\"" + expected);
    if (info.kind == ResultKind::depth && row->position == info.time_position)
        throw InputError(at + ": the time is set by --at, not solved for" + expected);
    if (info.kind == ResultKind::initiation_time && row->position == info.time_position)
        throw InputError(at + ": " + info.name + " does not read " + row->symbol +
                         " (an initiation time is the same at any time), so no value of it can meet a target" +
                         expected);
    DesignVariable v;
    v.name = name;
    v.position = static_cast<std::size_t>(row->position);
    const RandomInput* random = study.random_at(row->position);
    if (random == nullptr) {
        if (dot != std::string::npos)
            throw InputError(at + ": " + row->symbol + " is deterministic in " + study.file +
                             "; solve for " + row->symbol + " itself" + expected);
        // Positions count from 1 and the vector from 0, so position 3 reads fixed[2].
        v.current = study.fixed[v.position - 1];
        return v;
    }
    if (dot == std::string::npos)
        throw InputError(at + ": " + row->symbol + " is random in " + study.file +
                         "; name one of its parameters" + expected);
    // A fitted input's distribution is what its survey found: a value
    // chosen for it would still be reported as fitted, with the survey's
    // AIC and Kolmogorov-Smirnov figures.
    if (random->fit != nullptr)
        throw InputError(at + ": " + row->symbol + " is fitted to a survey (" + random->fit->file + ", column " +
                         random->fit->column + "), which decides its distribution; give " + row->symbol +
                         " a distribution of its own to solve for it");
    // An index into study.random: the correlation test below compares it with c.first and
    // c.second, and study_with() applies it to its copy.
    v.random = study.index_of(*random);
    // A dot is certain here, since a random input named without one was refused above.
    v.parameter = name.substr(dot + 1);
    const DistributionParameters& parameters = random->distribution.parameters();
    const auto parameter = parameters.find(v.parameter);
    if (parameter == parameters.end())
        throw InputError(at + ": the " + random->distribution.kind() + " distribution of " +
                         row->symbol + " has no parameter \"" + v.parameter + "\"" + expected);
    // A linear correlation's copula depends on the marginals; a rank
    // correlation's does not, so the study's stands for every value.
    for (const Correlation& c : study.correlations)
        if (c.pearson && (c.first == *v.random || c.second == *v.random))
            throw InputError(at + ": " + row->symbol +
                             " has a linear (pearson) correlation, which changes with its distribution; give it "
                             "as a rank correlation to solve for it");
    v.current = parameter->second;
    return v;
}

// For callers that do not need the reason for a refusal.
std::optional<Study> study_with(const Study& study, const DesignVariable& variable, double value)
{
    std::string why;
    return study_with(study, variable, value, why);
}

// Leaves the given study untouched and returns a changed copy. An empty result means the value was
// refused and why holds the reason; on success why is not written, so a caller must judge by the
// result and not by the text.
std::optional<Study> study_with(const Study& study, const DesignVariable& variable, double value, std::string& why)
{
    const InputRow& row = study.export_info->layout[variable.position - 1];
    if (!std::isfinite(value)) {
        why = "expected a finite number";
        return std::nullopt;
    }
    Study changed = study;
    if (!variable.random) {
        // Each rule for this position is tested, and the value is stored only after all of them
        // have passed.
        for (const ScreenedInput& checked : study.export_info->screened)
            if (static_cast<std::size_t>(checked.position) == variable.position &&
                breaks_rule(value, checked.rule, NanPolicy::report)) {
                why = std::string(row.symbol) + " = " + quoted_number(value) + " is inadmissible for " +
                      study.export_info->name + ": " + row.message + " " + screening_rule_text(checked.rule);
                return std::nullopt;
            }
        changed.fixed[variable.position - 1] = value;
        return changed;
    }
    RandomInput& input = changed.random[*variable.random];
    // Starts from the present parameters, so just the named one changes while the others and the
    // kind of distribution stay.
    DistributionParameters parameters = input.distribution.parameters();
    parameters[variable.parameter] = value;
    try {
        // If make() throws, nothing has been assigned and the copy is dropped; an unsuitable trial
        // value becomes an empty result, not an exception for the caller.
        input.distribution = Distribution::make(input.distribution.kind(), parameters);
    } catch (const std::invalid_argument& e) {
        why = std::string(row.symbol) + ": " + e.what();
        return std::nullopt;
    }
    return changed;
}

}  // namespace dur::host
