/*
 * Walks the catalogue of exports and tries to bind each one, printing the outcome beside its name,
 * so that one broken plug-in does not hide the others. Exports are grouped under a heading for
 * their plug-in, and input layouts follow the exports whose names end in "_ti". The command
 * succeeds even when some exports fail to bind.
 */
#include <cstdio>

#include "plugins/catalogue.h"
#include "cli/command.h"
#include "platform/host_error.h"
#include "plugins/plugin_set.h"

namespace dur::host {

namespace {

int list_command(const std::filesystem::path& plugins)
{
    PluginSet set(plugins);
    std::printf("plug-ins in %s\n", set.directory().c_str());
    const char* shown = "";
    for (const ExportInfo& e : exports()) {
        std::string status = "ok";
        try {
            // The bound function is discarded; the attempt itself is the test. A RunError becomes
            // the status text, while other exceptions leave the command.
            set.bind(e);
        } catch (const RunError& error) {
            status = error.what();
        }
        // A heading is printed when the plug-in differs from the previous one, so exports of one
        // plug-in must be adjacent in the catalogue or its heading would repeat.
        if (std::string(shown) != e.plugin) {
            std::printf("\n%s (%s)\n", e.plugin, set.library_path(e.plugin).c_str());
            shown = e.plugin;
        }
        std::printf("  %-12s %-16s %-6s %s\n", e.name,
                    e.kind == ResultKind::depth ? "depth" : "initiation time", e.unit, status.c_str());
        if (std::string(e.name).ends_with("_ti")) {
            std::printf("  layout:\n  %-4s %-6s %-7s %s\n", "pos", "symbol", "unit", "message name");
            for (const InputRow& row : e.layout)
                std::printf("  %-4d %-6s %-7s %s\n", row.position, row.symbol, row.unit,
                            *row.message ? row.message : "(result factor, not screened)");
        }
    }
    return exit_ok;
}

class ListCommand final : public Command {
public:
    void declare(CLI::App&) override {}
    int run(const std::filesystem::path& plugins) override { return list_command(plugins); }
};

}  // namespace

extern const CommandRow list_row = {"list", "the plug-ins found, their exports and input layouts",
                                    make_command<ListCommand>};

}  // namespace dur::host
