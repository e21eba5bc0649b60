/*
 * Turns a TOML table that describes a user's model into an OwnExport, checking it on the way.
 * ModelReader holds the file's name for messages; its two readers follow the same path: reject
 * unknown keys, read the library, export and input symbols, then translate the symbols named by
 * other keys into 1-based positions. The first thing wrong ends the reading with an InputError.
 * The free functions start from a table, from a whole file, or from a command's choice between a
 * bundled export and a model file.
 */
#include "plugins/own_model.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "platform/host_error.h"
#include "platform/toml_document.h"
#include "platform/user_file.h"

namespace dur::host {
namespace {

class ModelReader {
public:
    explicit ModelReader(std::string file) : file_(std::move(file)) {}

    // Returns "" for one case alone, an optional key that is absent. A key that is present but
    // empty or not a string fails even when optional, so a caller can take "" to mean "not given".
    std::string model_string(const toml::table& model, const char* key, bool required,
                             const char* table = "[model]") const
    {
        const toml::node* n = model.get(key);
        if (n == nullptr) {
            if (required)
                fail(model, std::string(table) + " needs " + key + " = \"...\"");
            return "";
        }
        const auto v = n->value<std::string>();
        if (!v || v->empty())
            fail(*n, std::string(table) + " " + key + " must be a non-empty string");
        return *v;
    }

    const toml::table& table_of(const toml::node& n, const char* expected) const
    {
        const toml::table* model = n.as_table();
        if (model == nullptr)
            fail(n, expected);
        return *model;
    }

    // Without this check a misspelt optional key would pass unnoticed: "covr" in a table with
    // result = "time" would simply read as no cover given.
    void check_keys(const toml::table& model, const char* table, std::initializer_list<const char*> keys) const
    {
        for (const auto& [key, value] : model) {
            const std::string_view name = key.str();
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return name == k; })) {
                std::string list;
                for (const char* k : keys)
                    list += (list.empty() ? "" : ", ") + std::string(k);
                fail(value, "unknown key \"" + std::string(name) + "\" in " + table + " (expected " + list + ")");
            }
        }
    }

    // The library's path, relative to the file.
    std::string library_of(const toml::table& model, const char* table) const
    {
        // The path is joined to the file's folder, not the working directory: "lib/m.so" named in
        // /a/s.toml becomes /a/lib/m.so. A library path that is already absolute replaces the
        // folder, as operator/ does.
        return std::filesystem::absolute(std::filesystem::path(file_).parent_path() /
                                         model_string(model, "library", true, table))
            .string();
    }

    std::vector<std::string> symbols_of(const toml::table& model, const char* table) const
    {
        const toml::array* inputs = model.get_as<toml::array>("inputs");
        if (inputs == nullptr || inputs->empty())
            fail(model, std::string(table) + " needs inputs = [\"SYMBOL\", ...], the symbols of positions 1, 2, ...");
        std::vector<std::string> symbols;
        for (const toml::node& entry : *inputs) {
            const auto symbol = entry.value<std::string>();
            // A "p" followed by digits alone is reserved: "p12" is refused, while "p" and "p1a"
            // are ordinary names. The size test matters because the search from index 1 finds
            // nothing in a lone "p" either.
            const bool positional = symbol && symbol->size() > 1 && (*symbol)[0] == 'p' &&
                                    symbol->find_first_not_of("0123456789", 1) == std::string::npos;
            // The test for a missing value comes first, since the later ones dereference symbol.
            // Duplicates are refused because position_of would only ever find the first of them.
            if (!symbol || symbol->empty() || positional ||
                std::find(symbols.begin(), symbols.end(), *symbol) != symbols.end())
                fail(entry, std::string(table) + " inputs must be distinct names (p1, p2, ... stand for positions already)");
            symbols.push_back(*symbol);
        }
        return symbols;
    }

    // Finds the input that a key such as time or cover names. With inputs ["c", "t"] and time =
    // "t" the iterator is at offset 1, so the result is 2; counting from 1 leaves 0 free to mean
    // "no such input".
    int position_of(const toml::table& model, const std::vector<std::string>& symbols, const char* key,
                    const char* table) const
    {
        const std::string symbol = model_string(model, key, true, table);
        const auto it = std::find(symbols.begin(), symbols.end(), symbol);
        // model.get(key) cannot be null here: model_string was called with required set and has
        // already thrown if the key is absent.
        if (it == symbols.end())
            fail(*model.get(key), std::string(table) + " " + key + " = \"" + symbol + "\" is not one of its inputs");
        return static_cast<int>(it - symbols.begin()) + 1;
    }

    std::shared_ptr<const OwnExport> read(const toml::node& n) const
    {
        const toml::table& model = table_of(n, "model must be a table: [model] library = ..., export = ..., "
                                               "inputs = [...], result = ...");
        check_keys(model, "[model]", {"library", "export", "inputs", "result", "cover", "time"});
        const std::string library = library_of(model, "[model]");
        const std::string export_name = model_string(model, "export", true);
        const std::vector<std::string> symbols = symbols_of(model, "[model]");
        const std::string result = model_string(model, "result", true);
        const std::optional<ResultKind> known = find_result_key(result);
        if (!known)
            fail(*model.get("result"), "[model] result must be \"limit_state\", \"time\" or \"depth\"");
        const ResultKind kind = *known;
        int time_position = 0, cover_position = 0;
        // A depth needs both the cover it is compared with and the time it is computed for. An
        // initiation time is itself a time, so only the cover is looked up, and only if given. A
        // limit state leaves both positions at 0.
        if (kind == ResultKind::depth) {
            cover_position = position_of(model, symbols, "cover", "[model]");
            time_position = position_of(model, symbols, "time", "[model]");
        } else if (kind == ResultKind::initiation_time && model.get("cover") != nullptr) {
            // What the cracking of the cover is computed from, in mm.
            cover_position = position_of(model, symbols, "cover", "[model]");
        }
        return make_own_export(export_name, library, symbols, kind, time_position, cover_position,
                               file_ + ":" + std::to_string(line_of(n)));
    }

    // [propagation.model]: a penetration of corrosion (µm), with the years
    // since initiation as one of its inputs.
    std::shared_ptr<const OwnExport> read_penetration(const toml::node& n) const
    {
        const char* what = "[propagation.model]";
        const toml::table& model = table_of(n, "propagation.model must be a table: [propagation.model] library = "
                                               "..., export = ..., inputs = [...], time = \"SYMBOL\"");
        check_keys(model, what, {"library", "export", "inputs", "time"});
        const std::string library = library_of(model, what);
        const std::string export_name = model_string(model, "export", true, what);
        const std::vector<std::string> symbols = symbols_of(model, what);
        const int time_position = position_of(model, symbols, "time", what);
        // The penetration is passed on as a depth result with cover position 0: check_keys above
        // admits no cover key in this table.
        return make_own_export(export_name, library, symbols, ResultKind::depth, time_position, 0,
                               file_ + ":" + std::to_string(line_of(n)));
    }

private:
    // Callers pass the narrowest node they have, so the message points at the offending value, or
    // at the table when a key is missing. Being noreturn, it lets them dereference a checked
    // pointer straight after the test.
    [[noreturn]] void fail(const toml::node& at, const std::string& what) const
    {
        throw InputError(file_ + ":" + std::to_string(line_of(at)) + ": " + what);
    }

    std::string file_;
};

}  // namespace

std::shared_ptr<const OwnExport> read_model_table(const toml::node& model, const std::string& file)
{
    return ModelReader(file).read(model);
}

std::shared_ptr<const OwnExport> read_penetration_model_table(const toml::node& model, const std::string& file)
{
    return ModelReader(file).read_penetration(model);
}

std::shared_ptr<const OwnExport> read_model_file(const std::filesystem::path& file)
{
    const std::string name = file.string();
    const toml::table root = parse_toml(read_user_file(file, "a model file"), name);
    const toml::node* model = root.get("model");
    if (model == nullptr)
        throw InputError(name + ":1: a [model] table is required (library, export, inputs, result)");
    return ModelReader(name).read(*model);
}

// A model file wins over a name if both are given. The reference returned then points into *own,
// so the caller must keep own alive, and not reassign it, for as long as the reference is used.
// For a bundled export own is left untouched.
const ExportInfo& resolve_export(const std::string& name, const std::filesystem::path& model_file,
                                 std::shared_ptr<const OwnExport>& own)
{
    if (!model_file.empty()) {
        own = read_model_file(model_file);
        return own->info;
    }
    if (name.empty())
        throw InputError("name an export (one of " + export_list() + "), or an own model with --model FILE.toml");
    const ExportInfo* info = find_export(name);
    if (info == nullptr)
        throw InputError("unknown export \"" + name + "\" (expected one of " + export_list() + ")");
    return *info;
}

}  // namespace dur::host
