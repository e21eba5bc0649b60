#include "cli/durhost_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "cli/command.h"
#include "platform/crash_guard.h"
#include "platform/host_error.h"
#include "platform/large_vector.h"
#include "platform/interrupt.h"
#include "platform/status_line.h"
#include "platform/user_file.h"

namespace dur::host {
namespace {

int run(int argc, char** argv)
{
    CLI::App app{"durhost: when will chlorides or carbonation reach the reinforcement?"};
    app.require_subcommand(1);
    std::string plugins;
    app.add_option("--plugins", plugins, "folder of the plug-ins (default: beside durhost)");
    // For a program that runs durhost and shows its progress (the workbench).
    bool progress_lines = false;
    app.add_flag("--progress-lines", progress_lines, "progress as lines on standard output")->group("");
    // For the workbench's runs: user files from the workspace only, and
    // each study as it was sent (STUDY SNAPSHOT: the snapshot's text read
    // in place of the study's, the study's name and folder kept).
    std::string workspace_only;
    app.add_option("--workspace-only", workspace_only, "read user files from this folder only")->group("");
    std::vector<std::pair<std::string, std::string>> as_sent;
    app.add_option("--as-sent", as_sent, "read STUDY as SNAPSHOT holds it")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group("");
    std::vector<std::pair<CLI::App*, std::unique_ptr<Command>>> commands;
    for (const CommandRow* row : command_table()) {
        CLI::App* sub = app.add_subcommand(row->name, row->summary);
        if (*row->summary == '\0')
            sub->group("");
        std::unique_ptr<Command> command = row->make();
        command->declare(*sub);
        sub->fallthrough();  // --plugins may stand before or after the command
        commands.emplace_back(sub, std::move(command));
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? exit_ok : exit_input;
    }
    if (progress_lines)
        StatusLine::report_as_lines();
    for (const auto& [study, snapshot] : as_sent)
        read_user_file_from(study, snapshot);
    if (!workspace_only.empty())
        confine_user_files_everywhere(workspace_only);
    for (const auto& [sub, command] : commands)
        if (sub->parsed())
            return command->run(plugins);
    return exit_input;
}

// Whatever a command printed must have reached its destination: a full disk
// or /dev/full on standard output is a failure, not a success.
int flush_standard_output(int code)
{
    errno = 0;
    // ferror catches an earlier write that failed, even if nothing is left to flush now. The
    // failure replaces the command's own code.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "durhost: cannot write standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return exit_failure;
    }
    return code;
}

// Everything durhost does, in the worker the crash guard watches.
int durhost(int argc, char** argv)
{
    take_interrupts();
    keep_large_blocks_mapped();
    // The specific types stand before std::exception, which would otherwise catch bad_alloc and
    // filesystem_error first and hide their clearer messages.
    try {
        return flush_standard_output(run(argc, argv));
    } catch (const InputError& e) {
        std::fprintf(stderr, "durhost: %s\n", e.what());
        return exit_input;
    } catch (const RunError& e) {
        std::fprintf(stderr, "durhost: %s\n", e.what());
        return exit_failure;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "durhost: out of memory\n");
        return exit_failure;
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "durhost: %s: %s\n", e.path1().c_str(), e.code().message().c_str());
        return exit_failure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "durhost: unexpected failure: %s\n", e.what());
        return exit_failure;
    }
}

}  // namespace

int durhost_main(int argc, char** argv) { return run_guarded(durhost, argc, argv); }

}  // namespace dur::host
