/*
 * Turns the [costs] and [protection] tables of a study into Costs and Protection values, or stops
 * at the first problem with an InputError that carries the file and line. Both entry points build
 * a short-lived CostsReader over the study and never change that study. The costs are checked
 * against its model kind, analyses and time grid, so these must be in place first. A protection
 * needs the study's costs already stored, because their horizon bounds the number of applications.
 * Numeric keys of [costs] are driven by one table of rows; the checks that link several values
 * follow once each has passed alone.
 */
#include "study/costs_table.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "platform/host_error.h"
#include "platform/joined_names.h"
#include "platform/number_text.h"
#include "platform/toml_document.h"
#include "study/study_file.h"

namespace dur::host {
namespace {

// These predicates are written so that a NaN compares false and is refused.
bool cost_or_rate(double x) { return x >= 0.0; }
bool years(double x) { return x > 0.0; }
bool share_of_unit(double x) { return x >= 0.0 && x <= 1.0; }
// At -1 the yearly factor 1 + inflation would be 0, and below it a negative base raised to a
// fractional time gives NaN.
bool growth(double x) { return x > -1.0; }

// The numbers of [costs], one row each.
struct CostField {
    const char* key;
    double Costs::*member;
    // When false, a missing key leaves the default that Costs gives the member, such as 1.0 for
    // repair_share.
    bool required;
    bool (*admissible)(double);
    const char* must_be;
};

const CostField cost_fields[] = {
    {"initial", &Costs::initial, false, cost_or_rate, "initial must not be negative (a cost)"},
    {"repair", &Costs::repair, true, cost_or_rate, "repair must not be negative (a cost)"},
    {"repair_share", &Costs::repair_share, false, share_of_unit, "repair_share must lie between 0 and 1"},
    {"repair_interval", &Costs::repair_interval, true, years, "repair_interval must be greater than 0 (years)"},
    {"discount_rate", &Costs::discount_rate, true, cost_or_rate, "discount_rate must not be negative"},
    {"inflation", &Costs::inflation, false, growth, "inflation must be greater than -1"},
    {"horizon", &Costs::horizon, true, years, "horizon must be greater than 0 (years)"},
};

const char* const cost_units[] = {"m2", "element"};

class CostsReader {
public:
    explicit CostsReader(const Study& study) : study_(study) {}

    Costs costs(const toml::node& n) const
    {
        const toml::table& t = table_of(n, "[costs]");
        // Runs before any value is read: a misspelt optional key would otherwise go unnoticed and
        // leave its default in force.
        check_keys(t, "[costs]", {"currency", "unit"}, true);
        check_study(n, "[costs]");
        Costs c;
        c.line = line_of(n);
        c.currency = text(t, "currency", "");
        c.unit = text(t, "unit", "m2");
        // The fallback "m2" is in the list, so a failure here means the key was given and
        // t.get("unit") is not null.
        if (std::find(std::begin(cost_units), std::end(cost_units), c.unit) == std::end(cost_units))
            fail(*t.get("unit"), "[costs] unit must be \"m2\" (a cost per square metre) or \"element\"");
        for (const CostField& field : cost_fields) {
            const toml::node* v = t.get(field.key);
            if (v == nullptr) {
                if (field.required)
                    fail(n, std::string("[costs] needs ") + field.key);
                continue;
            }
            // Stored before it is checked, which is harmless: a refusal throws, and the
            // half-filled Costs is never returned.
            c.*field.member = number(*v, field.key);
            if (!field.admissible(c.*field.member))
                fail(*v, field.must_be);
        }
        // Each present value is a cost times (1 + inflation)^t / (1 +
        // discount_rate)^t: a growth that overflows a double by the horizon
        // would make every total inf or NaN.
        for (const auto& [key, rate] : {std::pair{"inflation", c.inflation}, std::pair{"discount_rate", c.discount_rate}})
            if (!std::isfinite(std::pow(1.0 + rate, c.horizon)))
                fail(t.get(key) != nullptr ? *t.get(key) : n,
                     std::string(key) + " = " + exact_number(rate) + " over a horizon of " + exact_number(c.horizon) +
                         " years grows beyond what a double holds ((1 + " + key + ")^horizon overflows); "
                         "expected a yearly rate, 0.03 for 3 %");
        // The division is safe because repair_interval is already known to be above 0. A horizon
        // of 100 years with an interval of 0.0005 gives 200000 repairs and is refused; a quotient
        // equal to the limit passes.
        if (c.horizon / c.repair_interval > max_payments)
            fail(*t.get("repair_interval"), "repair_interval is too short: more than " +
                                                quoted_number(max_payments) + " repairs within the horizon");
        // A horizon equal to the end of the grid is accepted: with time.end = 50, 50 passes and 60
        // does not.
        if (c.horizon > study_.time.end)
            fail(*t.get("horizon"), "horizon = " + quoted_number(c.horizon) + " years lies beyond the time grid, "
                                    "which ends at " + quoted_number(study_.time.end) + " years; extend time.end");
        return c;
    }

    Protection protection(const toml::node& n, std::vector<std::string>& warnings) const
    {
        const toml::table& t = table_of(n, "[protection]");
        for (const auto& [key, value] : t)
            if (key.str() != "life" && key.str() != "cost" && key.str() != "reapply")
                fail(value, "unknown key \"" + std::string(key.str()) + "\" in [protection] (expected life, cost, "
                            "reapply)");
        // Also guards the use of study_.costs further down, where the horizon limits the
        // applications.
        if (!study_.costs)
            fail(n, "[protection] is costed: the study needs a [costs] table");
        Protection p;
        p.line = line_of(n);
        const toml::node* life = t.get("life");
        const toml::node* cost = t.get("cost");
        if (life == nullptr || cost == nullptr)
            fail(n, "[protection] needs life (years, a number or { dist = ... }) and cost");
        if (life->is_number()) {
            p.fixed_life = number(*life, "life");
            if (!(p.fixed_life > 0.0))
                fail(*life, "protection life must be greater than 0 (years)");
        } else {
            const toml::table* d = life->as_table();
            const toml::node* kind = d != nullptr ? d->get("dist") : nullptr;
            // A life that is neither a number nor a table leaves kind null too, so past this check
            // d is known to point to a table.
            if (kind == nullptr || !kind->is_string())
                fail(*life, "protection life must be a number of years or { dist = \"...\", ... }");
            // Every key but dist is passed on as a number; whether the distribution takes a
            // parameter of that name is left to Distribution::make.
            DistributionParameters params;
            for (const auto& [key, value] : *d)
                if (key.str() != "dist")
                    params[std::string(key.str())] = number(value, "life." + std::string(key.str()));
            try {
                p.life = Distribution::make(*kind->value<std::string>(), params);
            } catch (const std::invalid_argument& e) {
                // The exception from make knows nothing of the study file, so it is rethrown as an
                // InputError at the line of life.
                fail(*life, std::string("protection life: ") + e.what());
            }
            // The rule of a fixed life, held at the median: a life that is
            // mostly not positive would be clamped to 0 in most samples.
            const double median = p.life->quantile(0.5);
            if (!(median > 0.0))
                fail(*life, "protection life must be greater than 0 (years): its distribution lies mostly at or "
                            "below 0 (median " + exact_number(median) + ")");
            // Reached only with a positive median, so this concerns the lower tail alone: the
            // study still runs, and the user is told. The text has the same FILE:LINE form as the
            // errors.
            if (const double low = p.life->quantile(tail_probability); !(low > 0.0))
                warnings.push_back(study_.file + ":" + std::to_string(line_of(*life)) +
                                    ": protection life: more than " + quoted_number(100.0 * tail_probability) +
                                    " % of its distribution lies at or below 0 (its " +
                                    quoted_number(100.0 * tail_probability) + " % quantile is " + exact_number(low) +
                                    " years); such a life is taken as 0, an application that protects nothing");
        }
        p.cost = number(*cost, "cost");
        if (!(p.cost >= 0.0))
            fail(*cost, "protection cost must not be negative");
        if (const toml::node* reapply = t.get("reapply")) {
            p.reapply = number(*reapply, "reapply");
            if (!(*p.reapply > 0.0))
                fail(*reapply, "reapply must be greater than 0 (years)");
            // The horizon was checked as positive when the costs were read. With 100 years and
            // reapply = 20 the quotient is 5, far below the limit.
            if (study_.costs->horizon / *p.reapply > max_payments)
                fail(*reapply, "reapply is too short: more than " + quoted_number(max_payments) +
                                   " applications within the horizon");
        }
        return p;
    }

private:
    // Being noreturn lets callers use a pointer or optional straight after the check that calls
    // this.
    [[noreturn]] void fail(const toml::node& at, const std::string& what) const
    {
        throw InputError(study_.file + ":" + std::to_string(line_of(at)) + ": " + what);
    }

    // The reference points into the parsed document, which must outlive its use.
    const toml::table& table_of(const toml::node& n, const char* name) const
    {
        const toml::table* t = n.as_table();
        if (t == nullptr)
            fail(n, std::string(name) + " must be a table");
        return *t;
    }

    // Accepts the keys in texts and, when numbers is set, those of cost_fields as well. The error
    // points at the offending value's line and lists what was expected.
    void check_keys(const toml::table& t, const char* name, std::initializer_list<const char*> texts, bool numbers) const
    {
        for (const auto& [key, value] : t) {
            const std::string_view given = key.str();
            bool known = std::any_of(texts.begin(), texts.end(), [&](const char* k) { return given == k; });
            if (numbers)
                known = known || std::any_of(std::begin(cost_fields), std::end(cost_fields),
                                             [&](const CostField& f) { return given == f.key; });
            if (!known) {
                JoinedNames list;
                for (const char* k : texts)
                    list.add(k);
                for (const CostField& f : cost_fields)
                    list.add(f.key);
                fail(value, "unknown key \"" + std::string(key.str()) + "\" in " + name + " (expected " + list.text() +
                                ")");
            }
        }
    }

    // Costs are taken sample by sample, from a time to the limit.
    void check_study(const toml::node& n, const char* name) const
    {
        // This reads export_info without a null check, so the study's export must be known before
        // its costs are read.
        if (study_.export_info->kind == ResultKind::limit_state)
            fail(n, std::string(name) + " are paid over time; a limit_state model has no time");
        if (!study_.analyses.sampling)
            fail(n, std::string(name) + " are taken over the samples: add \"sampling\" to analysis");
    }

    // An integer is accepted where it converts to a double. The finiteness test is needed because
    // TOML can write inf and nan as numbers. The key appears only in the message, so a nested one
    // is passed as "life.mean".
    double number(const toml::node& n, const std::string& key) const
    {
        const auto v = n.value<double>();
        if (!v || !std::isfinite(*v))
            fail(n, key + " must be a finite number");
        return *v;
    }

    // The fallback serves only a missing key; a value of another type is an error, not a reason to
    // use the default.
    std::string text(const toml::table& t, const char* key, const char* fallback) const
    {
        const toml::node* n = t.get(key);
        if (n == nullptr)
            return fallback;
        const auto v = n->value<std::string>();
        if (!v)
            fail(*n, std::string("[costs] ") + key + " must be a text");
        return *v;
    }

    // Held by reference: the study must outlive the reader, as it does in the two functions below,
    // where the reader lasts for one call.
    const Study& study_;
};

}  // namespace

Costs read_costs_table(const toml::node& table, const Study& study) { return CostsReader(study).costs(table); }

Protection read_protection_table(const toml::node& table, const Study& study, std::vector<std::string>& warnings)
{
    return CostsReader(study).protection(table, warnings);
}

}  // namespace dur::host
