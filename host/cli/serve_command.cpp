// durhost serve: the workbench in this machine's browser.
#include <cstdio>
#include <thread>

#include "cli/command.h"
#include "platform/host_error.h"
#include "platform/run_program.h"
#include "serve/workbench_server.h"

namespace dur::host {

namespace {

// The desktop's browser, where the desktop has one; without, the address
// printed is what the user opens.
void open_in_browser(const std::string& url)
{
    if (!on_path("xdg-open")) {
        std::fprintf(stderr, "durhost serve: no xdg-open here to start a browser; open the address above\n");
        return;
    }
    // The thread is detached so that a slow browser start does not hold up the callback. It owns a
    // copy of the URL, because the caller's string may be gone by the time it runs.
    std::thread([url] { run_program({"xdg-open", url}, std::filesystem::current_path()); }).detach();
}

class ServeCommand final : public Command {
public:
    void declare(CLI::App& app) override
    {
        app.add_option("--port", port_, "the port on 127.0.0.1 (0: any free one)")
            ->check(CLI::Range(0, 65535))
            ->default_val(8765);
        app.add_option("--workspace", workspace_, "the folder of the studies and results (default: this one)");
        app.add_flag("--open", open_, "open the workbench in the desktop's browser");
    }
    int run(const std::filesystem::path& plugins) override
    {
        WorkbenchOptions options;
        options.port = port_;
        options.workspace = workspace_.empty() ? std::filesystem::current_path() : workspace_;
        // On Linux this link names the running executable, so the path is right even when durhost
        // was started through PATH.
        options.durhost = std::filesystem::read_symlink("/proc/self/exe");
        // Made absolute so that the path still holds for a process started in another directory.
        // Without --plugins no leading arguments are set.
        if (!plugins.empty())
            options.leading = {"--plugins", std::filesystem::absolute(plugins).string()};
        // The server calls this back with its address, which is needed because port 0 leaves the
        // choice of port open.
        serve_workbench(options, [this](const std::string& url) {
            std::printf("durhost serve: the workbench is at\n%s\n(Ctrl-C stops it)\n", url.c_str());
            // Output to a pipe or file is buffered in blocks, so without the flush the address
            // could stay unseen while the server runs.
            std::fflush(stdout);
            if (open_)
                open_in_browser(url);
        });
        return exit_ok;
    }

private:
    int port_ = 8765;
    std::filesystem::path workspace_;
    bool open_ = false;
};

}  // namespace

extern const CommandRow serve_row = {"serve", "the workbench: studies, results and designs in this machine's browser",
                                     make_command<ServeCommand>};

}  // namespace dur::host
