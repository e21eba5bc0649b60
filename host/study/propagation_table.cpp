/*
 * Turns the [propagation] table of a study into a Propagation: the limit, the rate, the stage
 * inputs that are read and the place of each input in one joined layout. A PropagationReader
 * serves one call and fills the object step by step, because the rate is judged by the limit, the
 * inputs by both, and the layout by the inputs. What the study's evidence reads is worked out
 * beforehand and can call for inputs that the limit alone would not. Whatever cannot be accepted
 * ends in an InputError giving file and line.
 */
#include "study/propagation_table.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/host_error.h"
#include "platform/joined_names.h"
#include "platform/toml_document.h"
#include "plugins/own_model.h"
#include "study/evidence.h"

namespace dur::host {
namespace {

std::size_t index(StageInput input) { return static_cast<std::size_t>(input); }

// What the study's evidence reads of the stages: cracks seen or not read
// the cracking penetration, a measured loss the penetration.
struct EvidenceNeeds {
    bool cracking = false;
    bool penetration = false;
};

// Entries that are not tables, have no string as their kind or name an unknown kind are passed
// over here without an error. The flags only accumulate, so one matching item is enough to set its
// flag.
EvidenceNeeds evidence_needs(const toml::table& root)
{
    EvidenceNeeds needs;
    if (const toml::array* list = root.get_as<toml::array>("evidence"))
        for (const toml::node& entry : *list)
            if (const toml::table* t = entry.as_table())
                if (const auto kind = t->get("kind") ? t->get("kind")->value<std::string>() : std::nullopt)
                    if (const EvidenceKind* k = find_evidence_kind(*kind)) {
                        needs.cracking = needs.cracking || k->of == EvidenceOf::cracking;
                        needs.penetration = needs.penetration || k->of == EvidenceOf::penetration;
                    }
    return needs;
}

// Keeps the root and the initiation by reference, so both must outlive the reader.
class PropagationReader {
public:
    PropagationReader(const toml::table& root, const ExportInfo& initiation, std::string file)
        : root_(root), initiation_(initiation), file_(std::move(file))
    {
    }

    std::shared_ptr<const Propagation> read(const toml::node& n)
    {
        const toml::table* t = n.as_table();
        if (t == nullptr)
            fail(n, "[propagation] must be a table: limit = \"...\", rate = \"...\"");
        // The initiation comes first: a study whose model cannot be followed by a propagation is
        // told so before its keys are looked at.
        check_initiation(n);
        for (const auto& [key, value] : *t)
            if (key.str() != "limit" && key.str() != "rate" && key.str() != "model")
                fail(value, "unknown key \"" + std::string(key.str()) + "\" in [propagation] (expected limit, rate, model)");
        auto p = std::make_shared<Propagation>();
        // Only the address is kept, so the caller's ExportInfo must live as long as the
        // Propagation returned here.
        p->initiation = &initiation_;
        // The number of initiation inputs; the stage's own rows start at position head + 1.
        p->head = initiation_.layout.size();
        p->limit = read_limit(*t);
        read_rate(*t, *p);
        choose_inputs(*p);
        lay_out(*p);
        return p;
    }

private:
    [[noreturn]] void fail(const toml::node& at, const std::string& what) const
    {
        throw InputError(file_ + ":" + std::to_string(line_of(at)) + ": " + what);
    }

    // What follows depassivation starts at an initiation time.
    void check_initiation(const toml::node& n) const
    {
        if (initiation_.kind == ResultKind::initiation_time)
            return;
        if (initiation_.kind == ResultKind::limit_state)
            fail(n, "[propagation] follows an initiation time; a limit_state model has none");
        if (initiation_.library != nullptr)
            fail(n, "[propagation] follows an initiation time; this model gives a depth: give a model with "
                    "result = \"time\"");
        // Reached by a depth export of a plug-in: its initiation-time export is looked up so that
        // the message can name a replacement. Of several matches the last is kept.
        std::string time_export;
        for (const ExportInfo& e : exports())
            if (e.kind == ResultKind::initiation_time && std::string_view(e.plugin) == initiation_.plugin)
                time_export = e.name;
        fail(n, std::string("[propagation] follows an initiation time; ") + initiation_.name +
                    " gives a depth: use export = \"" + time_export + "\"");
    }

    const LimitKind* read_limit(const toml::table& t) const
    {
        const toml::node* n = t.get("limit");
        const std::string expected = "[propagation] needs limit = one of " + std::string(limit_key_list());
        // A missing key has no node of its own, so the error points at the table; a wrong value is
        // reported at its own line. A value that is not a string is refused like an unknown name.
        if (n == nullptr)
            fail(t, expected);
        const auto key = n->value<std::string>();
        const LimitKind* limit = key ? find_limit(*key) : nullptr;
        if (limit == nullptr)
            fail(*n, expected);
        return limit;
    }

    void read_rate(const toml::table& t, Propagation& p)
    {
        const toml::node* rate = t.get("rate");
        const toml::node* model = t.get("model");
        if (rate != nullptr && model != nullptr)
            fail(*rate, "[propagation] takes either rate = \"constant\" or \"decaying\", or a [propagation.model], "
                        "not both");
        if (model != nullptr) {
            p.rate = RateModel::own;
            p.rate_model = read_penetration_model_table(*model, file_);
            p.rate_line = line_of(*model);
            return;
        }
        if (rate == nullptr) {
            // The rate may be left out only when the study stops at depassivation and no evidence
            // reads cracking or penetration. In that case p.rate keeps its initial value and
            // choose_inputs leaves the rate input unread.
            if (p.limit->limit != Limit::depassivation || needs_.cracking || needs_.penetration)
                fail(t, "[propagation] needs rate = \"constant\" or \"decaying\", or a [propagation.model]");
            return;
        }
        const auto key = rate->value<std::string>();
        const RateKind* kind = key ? find_rate(*key) : nullptr;
        if (kind == nullptr)
            fail(*rate, "[propagation] rate must be \"constant\" or \"decaying\" (or give a [propagation.model])");
        p.rate = kind->model;
    }

    // The stage inputs the study reads: its limit's, the rate's, and those
    // of its evidence.
    void choose_inputs(Propagation& p) const
    {
        // The limit's list is the starting point; the assignments to rate and p0 below overrule
        // what it set for those two.
        for (const StageInput input : p.limit->reads)
            p.reads[index(input)] = true;
        const bool cracking = p.limit->limit == Limit::cracking || p.limit->limit == Limit::crack_width ||
                              needs_.cracking;
        const bool rate_read = p.limit->limit != Limit::depassivation || needs_.cracking || needs_.penetration;
        // Assigned rather than or-ed, so that a model of the study's own clears the rate input
        // even where the limit lists it.
        p.reads[index(StageInput::rate)] = rate_read && p.rate != RateModel::own;
        // The cracking penetration: given, or from the cover and the bar
        // where the model has a cover.
        const toml::table* inputs = root_.get_as<toml::table>("inputs");
        const bool p0_given = inputs != nullptr && inputs->get("p0") != nullptr;
        // With the cover at position 2 and no p0 given, p0 stays unread and the bar is read
        // instead. With no cover (position 0) p0 is read even if the study does not give it, as
        // there is nothing to derive it from.
        p.reads[index(StageInput::p0)] = cracking && (p0_given || initiation_.cover_position == 0);
        if (cracking && !p.reads[index(StageInput::p0)])
            p.reads[index(StageInput::bar)] = true;
    }

    void lay_out(Propagation& p) const
    {
        p.rows.assign(initiation_.layout.begin(), initiation_.layout.end());
        for (const StageInputRow& row : stage_inputs())
            if (p.reads[index(row.input)]) {
                // Positions count from 1 and are taken before the row is added: after five
                // initiation inputs, the first two stage inputs read get 6 and 7.
                p.position[index(row.input)] = static_cast<int>(p.rows.size()) + 1;
                p.rows.push_back({static_cast<int>(p.rows.size()) + 1, row.symbol, row.meaning, row.unit, row.fallback,
                                  InputRule::Unscreened});
            }
        if (initiation_.cover_position > 0) {
            p.cover_position = initiation_.cover_position;
            // The carbonation plug-ins take the cover in metres.
            const std::string_view unit = initiation_.layout[static_cast<std::size_t>(p.cover_position - 1)].unit;
            // A cover of 0.05 m becomes 50 mm; a cover in another unit is passed on unscaled.
            p.cover_to_mm = unit == "m" ? 1000.0 : 1.0;
        }
        if (p.rate_model) {
            // An input of the penetration's model that the study has already
            // is the same input; the others join the layout.
            const OwnExport& model = *p.rate_model;
            // Each row of the model adds exactly one entry to rate_positions, in the model's
            // order, whichever branch it takes. With six rows laid out, a model reading the time,
            // the symbol at position 2 and a new symbol gives 0, 2, 7.
            for (const InputRow& own : model.rows) {
                if (own.position == model.info.time_position) {
                    // Real positions start at 1, which leaves 0 free to mark the time.
                    p.rate_positions.push_back(0);
                    continue;
                }
                // The search covers the stage inputs added above as well as the initiation's, so a
                // symbol shared with either gets no second row.
                const auto same = std::find_if(p.rows.begin(), p.rows.end(),
                                               [&](const InputRow& row) { return std::string_view(row.symbol) == own.symbol; });
                if (same != p.rows.end()) {
                    p.rate_positions.push_back(same->position);
                    continue;
                }
                const int position = static_cast<int>(p.rows.size()) + 1;
                p.rate_positions.push_back(position);
                p.rows.push_back({position, own.symbol, "", "", own.reference, InputRule::Unscreened});
            }
        }
        p.info = initiation_;
        // Done last, since the layout must hold every row added above.
        p.info.layout = p.rows;
    }

    const toml::table& root_;
    const ExportInfo& initiation_;
    std::string file_;
    // Initialised from root_, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    EvidenceNeeds needs_ = evidence_needs(root_);
};

}  // namespace

std::shared_ptr<const Propagation> read_propagation_table(const toml::node& table, const toml::table& root,
                                                          const ExportInfo& initiation, const std::string& file)
{
    return PropagationReader(root, initiation, file).read(table);
}

// Names come in the order of stage_inputs(); inputs that only the rate's own model brought in are
// not listed.
std::string stage_reads_list(const Propagation& propagation)
{
    JoinedNames names;
    for (const StageInputRow& row : stage_inputs())
        if (propagation.reads[index(row.input)])
            names.add(row.symbol);
    return names.text();
}

}  // namespace dur::host
