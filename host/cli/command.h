// A durhost command: it declares its own arguments on its subcommand,
// bound to its own fields, and runs with what was parsed. Each command is
// a file of this folder with its class and its row, and one line in the
// table (command_table.cpp). A command returns the process's exit code or
// throws InputError (exit 2) or RunError (exit 1).
#ifndef HOST_CLI_COMMAND_H
#define HOST_CLI_COMMAND_H

#include <filesystem>
#include <memory>
#include <span>

#include <CLI/CLI.hpp>

namespace dur::host {

class Command {
public:
    Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command() = default;
    virtual void declare(CLI::App& app) = 0;
    // `plugins`: the folder of the plug-ins, --plugins or beside durhost.
    virtual int run(const std::filesystem::path& plugins) = 0;
};

struct CommandRow {
    const char* name;
    const char* summary;  // empty: run by durhost itself, not listed by --help
    std::unique_ptr<Command> (*make)();
};

// A row's `make`: make_command<StudyCommand>.
template <typename C>
std::unique_ptr<Command> make_command()
{
    return std::make_unique<C>();
}

// In the order --help lists them.
std::span<const CommandRow* const> command_table();

}  // namespace dur::host

#endif
