/*
 * Builds the study of one row of the element table from a copy of the base study. The copy gets
 * its own seed, then the row's deterministic values one by one, then each changed random input
 * rebuilt as a whole, and last the evidence. The check of evidence ages comes after that, since it
 * must see the evidence that the element ends up with. Refused values are reported with the
 * table's file, line and column.
 */
#include "study/element_study.h"

#include <map>
#include <stdexcept>

#include "platform/fnv_hash.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/user_file.h"
#include "study/evidence.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

[[noreturn]] void refuse(const ElementTable& table, const Element& e, const std::string& column, const std::string& why)
{
    throw InputError(table.file + ":" + std::to_string(e.line) + ": column " + column + ": " + why);
}

// The element's evidence file in place of the base study's evidence.
void read_element_evidence(Study& study, const ElementTable& table, const Element& e)
{
    // Relative to the table's folder, not the working directory; an absolute path in the cell
    // stands as it is.
    const std::filesystem::path path = std::filesystem::path(table.file).parent_path() / e.evidence_file;
    std::string text;
    try {
        text = read_user_file(path, "a CSV of measured depths (age,value[,sd])");
    } catch (const InputError& error) {
        // Thrown again so that the message leads to the table's row and column as well as to the
        // file.
        refuse(table, e, "evidence_file", error.what());
    }
    study.evidence = read_depth_csv(text, path.string(), study.evidence_sd);
    if (study.evidence.size() > max_evidence_rows)
        refuse(table, e, "evidence_file", "more than " + std::to_string(max_evidence_rows) + " items of evidence");
    // Looked up only if the base study has no depth export yet; a null result means that the model
    // has none to compare a measured depth with.
    if (study.depth_export == nullptr) {
        study.depth_export = depth_export_of(*study.export_info);
        if (study.depth_export == nullptr)
            refuse(table, e, "evidence_file",
                   std::string("a measured depth needs a model of depth; ") + study.export_info->name + " gives " +
                       result_kind_name(study.export_info->kind));
    }
}

// An element cannot have been inspected after today: its own evidence file,
// or the base study's evidence that it takes.
void check_evidence_not_later(const Study& study, const ElementTable& table, const Element& e)
{
    // Evidence of the same age as the element passes: at age 25, an item at 25 is accepted and one
    // at 30 is refused.
    for (const Evidence& item : study.evidence)
        if (item.age > e.age)
            throw InputError(item.source + ": evidence at age " + quoted_number(item.age) +
                             " years is later than the element's age today, " + quoted_number(e.age) + " years (" +
                             table.file + ":" + std::to_string(e.line) + ")");
}

}  // namespace

std::uint64_t element_seed(std::uint64_t base_seed, std::string_view id)
{
    const std::uint64_t h = fnv1a(id);
    // Each step can be undone modulo 2^64, so under one base seed two ids share a seed only if
    // their hashes are equal. Changing any step changes the seeds, and so the results, of existing
    // studies.
    std::uint64_t z = base_seed ^ h;
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The base must be the study that the table was parsed against, because the positions and indexes
// in table.variables refer to it. An index out of range throws std::out_of_range.
Study element_study(const Study& base, const ElementTable& table, std::size_t index)
{
    const Element& e = table.elements.at(index);
    Study study = base;
    study.seed = element_seed(base.seed, e.id);
    // A random input's parameters change together, so that a pair such as
    // min and max is checked as the element gives it, not one at a time.
    std::map<std::size_t, std::pair<DistributionParameters, JoinedNames>> changed;
    for (std::size_t c = 0; c < table.variables.size(); ++c) {
        // An empty cell keeps the base study's value.
        if (!e.inputs[c])
            continue;
        const DesignVariable& v = table.variables[c];
        if (!v.random) {
            std::string why;
            // Starts from the study as changed so far, so values from earlier columns are kept.
            std::optional<Study> with = study_with(study, v, *e.inputs[c], why);
            if (!with)
                refuse(table, e, table.input_columns[c], why);
            study = std::move(*with);
            continue;
        }
        // The first column of a random input starts from its current parameters; later ones add to
        // the same set. With min 0 and max 10 in the base, a row giving 20 and 30 would fail at
        // min alone, but passes as a pair.
        auto [it, fresh] = changed.try_emplace(*v.random, study.random[*v.random].distribution.parameters(), JoinedNames());
        it->second.first[v.parameter] = *e.inputs[c];
        it->second.second.add(table.input_columns[c]);
    }
    for (const auto& [k, change] : changed) {
        RandomInput& input = study.random[k];
        try {
            input.distribution = Distribution::make(input.distribution.kind(), change.first);
        } catch (const std::invalid_argument& error) {
            // The refusal may come from the parameters in combination, so it names all the columns
            // that changed this input.
            refuse(table, e, change.second.text(), std::string(input.row.symbol) + ": " + error.what());
        }
    }
    if (!e.evidence_file.empty())
        read_element_evidence(study, table, e);
    check_evidence_not_later(study, table, e);
    return study;
}

}  // namespace dur::host
