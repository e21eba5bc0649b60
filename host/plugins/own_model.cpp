#include "plugins/own_model.h"

#include <algorithm>

#include "platform/host_error.h"
#include "platform/toml_document.h"
#include "platform/user_file.h"

namespace dur::host {
namespace {

class ModelReader {
public:
    explicit ModelReader(std::string file) : file_(std::move(file)) {}

    std::string model_string(const toml::table& model, const char* key, bool required) const
    {
        const toml::node* n = model.get(key);
        if (n == nullptr) {
            if (required)
                fail(model, std::string("[model] needs ") + key + " = \"...\"");
            return "";
        }
        const auto v = n->value<std::string>();
        if (!v || v->empty())
            fail(*n, std::string("[model] ") + key + " must be a non-empty string");
        return *v;
    }

    std::shared_ptr<const OwnExport> read(const toml::node& n) const
    {
        const toml::table* model = n.as_table();
        if (model == nullptr)
            fail(n, "model must be a table: [model] library = ..., export = ..., inputs = [...], result = ...");
        for (const auto& [key, value] : *model)
            if (key.str() != "library" && key.str() != "export" && key.str() != "inputs" && key.str() != "result" &&
                key.str() != "cover" && key.str() != "time")
                fail(value, "unknown key \"" + std::string(key.str()) +
                                "\" in [model] (expected library, export, inputs, result, cover, time)");
        const std::filesystem::path library =
            std::filesystem::absolute(std::filesystem::path(file_).parent_path() /
                                      model_string(*model, "library", true));
        const std::string export_name = model_string(*model, "export", true);
        const toml::array* inputs = model->get_as<toml::array>("inputs");
        if (inputs == nullptr || inputs->empty())
            fail(*model, "[model] needs inputs = [\"SYMBOL\", ...], the symbols of positions 1, 2, ...");
        std::vector<std::string> symbols;
        for (const toml::node& entry : *inputs) {
            const auto symbol = entry.value<std::string>();
            const bool positional = symbol && symbol->size() > 1 && (*symbol)[0] == 'p' &&
                                    symbol->find_first_not_of("0123456789", 1) == std::string::npos;
            if (!symbol || symbol->empty() || positional ||
                std::find(symbols.begin(), symbols.end(), *symbol) != symbols.end())
                fail(entry, "[model] inputs must be distinct names (p1, p2, ... stand for positions already)");
            symbols.push_back(*symbol);
        }
        const std::string result = model_string(*model, "result", true);
        auto position_of = [&](const char* key) {
            const std::string symbol = model_string(*model, key, true);
            const auto it = std::find(symbols.begin(), symbols.end(), symbol);
            if (it == symbols.end())
                fail(*model->get(key), std::string("[model] ") + key + " = \"" + symbol + "\" is not one of its inputs");
            return static_cast<int>(it - symbols.begin()) + 1;
        };
        const std::optional<ResultKind> known = find_result_key(result);
        if (!known)
            fail(*model->get("result"), "[model] result must be \"limit_state\", \"time\" or \"depth\"");
        const ResultKind kind = *known;
        int time_position = 0, cover_position = 0;
        if (kind == ResultKind::depth) {
            cover_position = position_of("cover");
            time_position = position_of("time");
        }
        return make_own_export(export_name, library.string(), symbols, kind, time_position, cover_position,
                               file_ + ":" + std::to_string(line_of(n)));
    }

private:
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

std::shared_ptr<const OwnExport> read_model_file(const std::filesystem::path& file)
{
    const std::string name = file.string();
    const toml::table root = parse_toml(read_user_file(file, "a model file"), name);
    const toml::node* model = root.get("model");
    if (model == nullptr)
        throw InputError(name + ":1: a [model] table is required (library, export, inputs, result)");
    return ModelReader(name).read(*model);
}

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
