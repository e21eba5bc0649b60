// durhost tables: every table the manual's reference is generated from, as
// one JSON document (the commands and their options, the study file's keys,
// the catalogue, the output files, the exit codes, the limits). Not listed by --help.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/limits_table.h"
#include "platform/host_error.h"
#include "run/study_run.h"
#include "serve/catalogue_json.h"
#include "study/study_keys.h"

namespace dur::host {

namespace {

// Declares each listed command on a throwaway parser and reads the options back from it, so the
// reference and the real command line come from the same declare methods. Nothing is parsed or
// run.
nlohmann::json commands_json()
{
    nlohmann::json list = nlohmann::json::array();
    CLI::App app;
    for (const CommandRow* row : command_table()) {
        // An empty summary marks a command hidden from users, such as network-task or tables
        // itself.
        if (*row->summary == '\0')
            continue;
        CLI::App* sub = app.add_subcommand(row->name, row->summary);
        // The declared options refer to this object's members, so it has to stay alive while they
        // are read below.
        const std::unique_ptr<Command> command = row->make();
        command->declare(*sub);
        nlohmann::json options = nlohmann::json::array();
        for (const CLI::Option* option : sub->get_options()) {
            // CLI11 adds --help to a subcommand by itself, and an option with an empty group is
            // one hidden from help; neither belongs in the reference.
            if (option->get_name() == "--help" || option->get_group().empty())
                continue;
            // The second argument asks for all the spellings, so the output option gives
            // "-o,--output" and not just its long name.
            options.push_back({{"name", option->get_name(false, true)},
                               {"positional", option->get_positional()},
                               {"description", option->get_description()},
                               {"default", option->get_default_str()}});
        }
        list.push_back({{"name", row->name}, {"summary", row->summary}, {"options", options}});
    }
    return list;
}

class TablesCommand final : public Command {
public:
    void declare(CLI::App&) override {}
    int run(const std::filesystem::path&) override
    {
        nlohmann::json files = nlohmann::json::array();
        // A braced list whose items are pairs starting with a string becomes a JSON object, so
        // each push adds an object and not a nested array.
        for (const auto& [name, what] : output_file_list())
            files.push_back({{"name", name}, {"what", what}});
        nlohmann::json exits = nlohmann::json::array();
        for (const ExitCodeRow& row : exit_code_table)
            exits.push_back({{"code", row.code}, {"meaning", row.meaning}});
        nlohmann::json keys = nlohmann::json::array();
        for (const StudyKey& k : study_key_table())
            keys.push_back({{"table", k.table}, {"key", k.key}, {"type", k.type}, {"unit", k.unit},
                            {"fallback", k.fallback}, {"allowed", k.allowed}, {"meaning", k.meaning}});
        nlohmann::json limits = nlohmann::json::array();
        for (const LimitRow& row : limits_table())
            limits.push_back({{"what", row.what}, {"value", row.value}, {"unit", row.unit}, {"why", row.why}});
        // The catalogue's object is the base of the document, and the tables below are added to it
        // under their own keys. A key the catalogue already used would be overwritten.
        nlohmann::json tables = catalogue_json();
        tables["commands"] = commands_json();
        tables["study_keys"] = keys;
        tables["output_files"] = files;
        tables["exit_codes"] = exits;
        tables["limits"] = limits;
        // Indents by two spaces and leaves non-ASCII text unescaped. With the replace handler,
        // invalid UTF-8 becomes the replacement character, where the default handler would throw
        // and print no document.
        std::printf("%s\n", tables.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return exit_ok;
    }
};

}  // namespace

extern const CommandRow tables_row = {"tables", "", make_command<TablesCommand>};

}  // namespace dur::host
