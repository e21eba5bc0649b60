#include "serve/study_form.h"

#include <algorithm>
#include <sstream>

#include "platform/number_text.h"
#include "platform/toml_document.h"

namespace dur::host {
namespace {

// The keys with a field of their own; time and the inputs are read apart.
constexpr const char* form_keys[] = {"export",      "samples",     "method",      "seed",
                                    "target_beta", "evidence_file", "evidence_sd"};

// The shortest text that reads back as `x`, and as a float, not an integer.
std::string float_text(double x)
{
    std::string text = exact_number(x);
    // A text of digits alone would read back as a TOML integer: 5.0 written as "5" becomes "5.0"
    // here, while "1e+21" has its e already. The n keeps ".0" away from nan and inf.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

// A value as TOML writes it: numbers in the shortest text that gives back
// the same double.
std::string toml_text(const toml::node& node)
{
    std::ostringstream out;
    if (const auto* v = node.as_floating_point()) {
        return float_text(v->get());
    } else if (const auto* t = node.as_table()) {
        // Tables are written inline, on one line, since the text has to fit behind "key = " or in
        // one field; nested values recurse through the same function.
        out << "{ ";
        bool first = true;
        for (const auto& [key, value] : *t) {
            out << (first ? "" : ", ") << key.str() << " = " << toml_text(value);
            first = false;
        }
        out << " }";
        return out.str();
    } else if (const auto* a = node.as_array()) {
        out << "[";
        bool first = true;
        for (const toml::node& value : *a) {
            out << (first ? "" : ", ") << toml_text(value);
            first = false;
        }
        out << "]";
        return out.str();
    } else {
        // Integers, strings, booleans and dates go to the library's formatter, so a string keeps
        // its quotes.
        node.visit([&out](const auto& n) { out << toml::toml_formatter(n); });
    }
    return out.str();
}

// A key as TOML writes it: bare where it may be, else a quoted string.
std::string key_text(std::string_view key)
{
    const bool bare = !key.empty() && key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789_-") == std::string_view::npos;
    return bare ? std::string(key) : nlohmann::json(std::string(key)).dump(-1, ' ', true);
}

bool is_table_array(const toml::node& node)
{
    const toml::array* a = node.as_array();
    return a != nullptr && !a->empty() && a->is_array_of_tables();
}

// The tables the form has no field for, as TOML, each value in the text
// that gives back its bits (toml_text), the tables under their headers.
// Written here, not by the TOML library's formatter, which reaches
// undefined behaviour on a float below 0.01 in an array (a fuzzer found
// it) and writes floats to fewer digits than a double holds.
void write_table(std::ostream& out, const toml::table& table, const std::string& path)
{
    for (const auto& [key, value] : table)
        if (!value.is_table() && !is_table_array(value))
            out << key_text(key.str()) << " = " << toml_text(value) << "\n";
    for (const auto& [key, value] : table) {
        const std::string inner = (path.empty() ? "" : path + ".") + key_text(key.str());
        if (const toml::table* t = value.as_table()) {
            out << "\n[" << inner << "]\n";
            write_table(out, *t, inner);
        } else if (is_table_array(value)) {
            for (const toml::node& element : *value.as_array()) {
                out << "\n[[" << inner << "]]\n";
                write_table(out, *element.as_table(), inner);
            }
        }
    }
}

// A distribution that the form's fields hold: a kind and numbers.
bool plain_distribution(const toml::table& t)
{
    if (!t.contains("dist") || !t.get("dist")->is_string())
        return false;
    for (const auto& [key, value] : t)
        if (key.str() != "dist" && !value.is_number())
            return false;
    return true;
}

// An input fitted to a survey column: its file, its column and the kind
// (or "best").
bool plain_fit(const toml::table& t)
{
    // One foreign key or one value that is not a string turns the fit down. An empty table passes
    // this loop, which is why "fit" itself is still asked for at the end.
    for (const auto& [key, value] : t)
        if ((key.str() != "fit" && key.str() != "column" && key.str() != "dist") || !value.is_string())
            return false;
    return t.contains("fit");
}

nlohmann::json input_json(std::string_view symbol, const toml::node& value)
{
    // The two table shapes cannot both match: "fit" must be a string here, while a plain
    // distribution takes no string but its "dist". {dist = "normal"} alone has no "fit" and ends
    // as a distribution with empty parameters.
    if (const toml::table* t = value.as_table(); t != nullptr && plain_fit(*t))
        return {{"symbol", symbol},
                {"fit",
                 {{"file", t->get("fit")->value_or(std::string())},
                  {"column", t->contains("column") ? t->get("column")->value_or(std::string()) : std::string()},
                  {"dist", t->contains("dist") ? t->get("dist")->value_or(std::string()) : std::string()}}}};
    if (value.is_number())
        return {{"symbol", symbol}, {"value", toml_text(value)}};
    if (const toml::table* t = value.as_table(); t != nullptr && plain_distribution(*t)) {
        nlohmann::json parameters = nlohmann::json::object();
        for (const auto& [key, v] : *t)
            if (key.str() != "dist")
                parameters[std::string(key.str())] = toml_text(v);
        return {{"symbol", symbol}, {"dist", *t->get("dist")->value<std::string>()}, {"parameters", parameters}};
    }
    // The fallback takes whatever is left, such as a distribution with a string or an array among
    // its parameters, so every input gets an entry.
    return {{"symbol", symbol}, {"raw", toml_text(value)}};
}

}  // namespace

nlohmann::json study_form_json(std::string_view text, const std::string& name)
{
    toml::table root = parse_toml(text, name);
    nlohmann::json form = nlohmann::json::object();
    for (const char* key : form_keys) {
        if (const toml::node* n = root.get(key)) {
            if (n->is_string())
                form[key] = *n->value<std::string>();
            else if (n->is_number())
                form[key] = toml_text(*n);
            else
                continue;  // left for the reader to refuse, in the text below
            root.erase(key);
        }
    }
    if (const toml::table* time = root.get_as<toml::table>("time")) {
        nlohmann::json grid = nlohmann::json::object();
        bool plain = true;
        for (const auto& [key, value] : *time) {
            plain = plain && value.is_number();
            grid[std::string(key.str())] = toml_text(value);
        }
        if (plain) {
            form["time"] = grid;
            root.erase("time");
        }
    }
    if (const toml::array* list = root.get_as<toml::array>("analysis")) {
        nlohmann::json names = nlohmann::json::array();
        bool plain = true;
        for (const toml::node& entry : *list) {
            plain = plain && entry.is_string();
            if (entry.is_string())
                names.push_back(*entry.value<std::string>());
        }
        if (plain) {
            form["analysis"] = names;
            root.erase("analysis");
        }
    }
    // [propagation] with its limit and rate only (an own model of the
    // rate stays in the text).
    if (const toml::table* stage = root.get_as<toml::table>("propagation")) {
        nlohmann::json fields = nlohmann::json::object();
        bool plain = true;
        for (const auto& [key, value] : *stage) {
            plain = plain && (key.str() == "limit" || key.str() == "rate") && value.is_string();
            if (value.is_string())
                fields[std::string(key.str())] = *value.value<std::string>();
        }
        if (plain) {
            form["propagation"] = fields;
            root.erase("propagation");
        }
    }
    // [[correlation]] rows of two inputs and one coefficient.
    if (const toml::array* list = root.get_as<toml::array>("correlation")) {
        nlohmann::json rows = nlohmann::json::array();
        bool plain = true;
        for (const toml::node& entry : *list) {
            const toml::table* t = entry.as_table();
            const toml::array* pair = t != nullptr ? t->get_as<toml::array>("inputs") : nullptr;
            const char* kind = t != nullptr && t->contains("rank") ? "rank" : "pearson";
            const toml::node* value = t != nullptr ? t->get(kind) : nullptr;
            plain = plain && pair != nullptr && pair->size() == 2 && (*pair)[0].is_string() &&
                    (*pair)[1].is_string() && value != nullptr && value->is_number() && t->size() == 2;
            if (!plain)
                break;
            rows.push_back({{"first", *(*pair)[0].value<std::string>()},
                            {"second", *(*pair)[1].value<std::string>()},
                            {"kind", kind},
                            {"value", toml_text(*value)}});
        }
        if (plain) {
            form["correlations"] = rows;
            root.erase("correlation");
        }
    }
    // [[evidence]] rows of a kind and numbers.
    if (const toml::array* list = root.get_as<toml::array>("evidence")) {
        nlohmann::json rows = nlohmann::json::array();
        bool plain = true;
        for (const toml::node& entry : *list) {
            const toml::table* t = entry.as_table();
            plain = plain && t != nullptr && t->contains("kind") && t->get("kind")->is_string();
            if (!plain)
                break;
            nlohmann::json values = nlohmann::json::object();
            for (const auto& [key, value] : *t) {
                if (key.str() == "kind")
                    continue;
                plain = plain && value.is_number();
                values[std::string(key.str())] = toml_text(value);
            }
            rows.push_back({{"kind", *t->get("kind")->value<std::string>()}, {"values", values}});
        }
        if (plain) {
            form["evidence"] = rows;
            root.erase("evidence");
        }
    }
    // [member]: each key's value as TOML writes it, for its field.
    if (const toml::table* member = root.get_as<toml::table>("member")) {
        nlohmann::json fields = nlohmann::json::object();
        for (const auto& [key, value] : *member)
            fields[std::string(key.str())] = toml_text(value);
        form["member"] = fields;
        root.erase("member");
    }
    // [costs] of labels and numbers.
    if (const toml::table* costs = root.get_as<toml::table>("costs")) {
        nlohmann::json fields = nlohmann::json::object();
        bool plain = true;
        for (const auto& [key, value] : *costs) {
            plain = plain && (value.is_string() || value.is_number());
            fields[std::string(key.str())] = value.is_string() ? *value.value<std::string>() : toml_text(value);
        }
        if (plain) {
            form["costs"] = fields;
            root.erase("costs");
        }
    }
    nlohmann::json inputs = nlohmann::json::array();
    if (const toml::table* table = root.get_as<toml::table>("inputs")) {
        for (const auto& [key, value] : *table)
            inputs.push_back(input_json(key.str(), value));
        root.erase("inputs");
    }
    form["inputs"] = inputs;
    std::ostringstream more;
    write_table(more, root, "");
    std::string more_text = more.str();
    more_text.erase(0, std::min(more_text.size(), more_text.find_first_not_of('\n')));
    return {{"form", form}, {"more", more_text}};
}

}  // namespace dur::host
