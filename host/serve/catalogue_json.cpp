/*
 * Turns the host's own tables into one JSON object. A helper for each larger table walks it in
 * table order and returns an array or an object; catalogue_json adds the short lists of methods
 * and analyses and joins the parts under fixed keys. Nothing is kept between calls: the tables are
 * walked anew each time, so a row added to one of them needs no change here unless it brings a new
 * field.
 */
#include "serve/catalogue_json.h"

#include <cmath>
#include <string_view>

#include "plugins/catalogue.h"
#include "plugins/propagation.h"
#include "probability/distribution.h"
#include "probability/sampling_method.h"
#include "study/analyses.h"
#include "study/evidence.h"
#include "study/study_keys.h"

namespace dur::host {
namespace {

// JSON has no NaN: a value that is not there is null.
nlohmann::json number_or_null(double x) { return std::isfinite(x) ? nlohmann::json(x) : nlohmann::json(); }

nlohmann::json exports_json()
{
    // Started as an array, since a default json value is null: with no rows the reader still gets
    // [] and can loop over it. The other lists here start the same way.
    nlohmann::json list = nlohmann::json::array();
    for (const ExportInfo& info : exports()) {
        nlohmann::json inputs = nlohmann::json::array();
        for (const InputRow& row : info.layout)
            inputs.push_back({{"symbol", row.symbol},
                              {"meaning", row.message},
                              {"unit", row.unit},
                              {"reference", number_or_null(row.reference)}});
        list.push_back({{"name", info.name},
                        {"plugin", info.plugin},
                        {"result", result_kind_name(info.kind)},
                        {"unit", info.unit},
                        {"inputs", inputs}});
    }
    return list;
}

nlohmann::json distributions_json()
{
    nlohmann::json list = nlohmann::json::array();
    for (const Distribution::Kind& kind : Distribution::kinds()) {
        nlohmann::json parameters = nlohmann::json::array();
        for (const char* p : kind.parameters)
            parameters.push_back(p);
        list.push_back({{"name", kind.name}, {"parameters", parameters}});
    }
    return list;
}

nlohmann::json propagation_json()
{
    nlohmann::json limits = nlohmann::json::array();
    for (const LimitKind& kind : limit_kinds()) {
        nlohmann::json reads = nlohmann::json::array();
        // A limit holds its inputs as StageInput values; they go out as symbols, the form in which
        // the "inputs" list below names its rows too.
        for (StageInput input : kind.reads)
            reads.push_back(stage_input(input).symbol);
        limits.push_back({{"key", kind.key}, {"result", kind.result}, {"reached", kind.reached}, {"reads", reads}});
    }
    nlohmann::json rates = nlohmann::json::array();
    // A kind with an empty key is left out, so each rate that is sent has a key to be chosen by.
    for (const RateKind& kind : rate_kinds())
        if (*kind.key != '\0')
            rates.push_back({{"key", kind.key}, {"text", kind.text}});
    nlohmann::json inputs = nlohmann::json::array();
    // A fallback that is not finite goes out as null, which keeps it distinct from a fallback of
    // 0.
    for (const StageInputRow& row : stage_inputs())
        inputs.push_back({{"symbol", row.symbol},
                          {"meaning", row.meaning},
                          {"unit", row.unit},
                          {"fallback", number_or_null(row.fallback)}});
    return {{"limits", limits}, {"rates", rates}, {"inputs", inputs}};
}

nlohmann::json evidence_json()
{
    nlohmann::json kinds = nlohmann::json::array();
    for (const EvidenceKind& kind : evidence_kinds()) {
        nlohmann::json fields = nlohmann::json::array();
        for (const EvidenceField& field : kind.fields)
            fields.push_back(field.key);
        kinds.push_back({{"name", kind.name}, {"fields", fields}});
    }
    return kinds;
}

// Picks the rows of the "costs" table out of the table of study keys. `text` is true where the
// key's type is "text" and false for every other type.
nlohmann::json costs_json()
{
    nlohmann::json keys = nlohmann::json::array();
    // As string_view the names are compared by their characters, even where the field is a plain C
    // string.
    for (const StudyKey& k : study_key_table())
        if (std::string_view(k.table) == "costs")
            keys.push_back({{"key", k.key}, {"text", std::string_view(k.type) == "text"}});
    return keys;
}

}  // namespace

nlohmann::json catalogue_json()
{
    nlohmann::json methods = nlohmann::json::array();
    for (const SamplingMethod& m : sampling_methods())
        methods.push_back({{"name", m.name}, {"description", m.description}});
    nlohmann::json analyses = nlohmann::json::array();
    for (const AnalysisKind& a : analysis_kinds())
        analyses.push_back({{"name", a.name}, {"title", a.title}});
    // nlohmann::json makes an object of a braced list whose items are all pairs led by a string,
    // so this is one object with eight keys and not an array of pairs.
    return {{"exports", exports_json()},
            {"distributions", distributions_json()},
            {"methods", methods},
            {"analyses", analyses},
            {"propagation", propagation_json()},
            {"costs", costs_json()},
            {"evidence", evidence_json()},
            {"member", study_keys_of("member")}};
}

}  // namespace dur::host
