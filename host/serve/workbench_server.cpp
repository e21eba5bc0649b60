#include "serve/workbench_server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/host_error.h"
#include "platform/user_file.h"
#include "serve/access_rules.h"
#include "serve/catalogue_json.h"
#include "serve/embedded_file.h"
#include "serve/folder_tickets.h"
#include "serve/results_json.h"
#include "serve/run_queue.h"
#include "serve/study_check.h"
#include "serve/study_form.h"
#include "serve/workspace.h"

namespace dur::host {
namespace {

// The connections served at once: a browser opens up to six to one server,
// and the pages hold none open between requests; room for several
// browsers.
constexpr std::size_t connection_threads = 32;

// Keys keep the dot, as path::extension() returns it, and match by exact case: a file ending in
// .CSV is not found here. A .toml file goes out as plain text.
const std::map<std::string, std::string, std::less<>> content_types = {
    {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
    {".csv", "text/csv; charset=utf-8"},   {".toml", "text/plain; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"}, {".svg", "image/svg+xml"},
    {".png", "image/png"},                 {".pdf", "application/pdf"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
};

// An extension without an entry falls back to application/octet-stream, which a browser does not
// try to show; a name with no extension takes the same way.
std::string content_type_of(const std::filesystem::path& path)
{
    const auto it = content_types.find(path.extension().string());
    return it == content_types.end() ? "application/octet-stream" : it->second;
}

void send_json(httplib::Response& response, const nlohmann::json& body, int status = 200)
{
    response.status = status;
    // With the replace handler, bytes that are not UTF-8 become U+FFFD in the answer. The default
    // handler would throw from dump() instead, and a message quoting an odd file name would then
    // lose its answer.
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

// The one shape of a refusal, {"error": message}, whether it comes from admit, a route or the
// server's own error handler. The body it sets is what tells that last handler to leave the answer
// alone.
void send_error(httplib::Response& response, int status, const std::string& message)
{
    send_json(response, {{"error", message}}, status);
}

// One entry of /api/runs. Command, title and results come from the request as it was submitted,
// the rest from the run's progress; the study texts are not sent back.
nlohmann::json run_json(const RunStatus& run)
{
    return {{"id", run.id},
            {"command", run.request.command},
            {"title", run.request.title},
            {"results", run.request.results},
            {"state", run_state_name(run.state)},
            {"phase", run.phase},
            {"done", run.done},
            {"total", run.total},
            {"message", run.message},
            {"seconds", run.seconds}};
}

// Holds what the requests share and the handlers that work on it. The routes capture `this`, so
// the object must outlive the server they are registered with and must not move.
class Workbench {
public:
    Workbench(const WorkbenchOptions& options, Workspace workspace)
        : workspace_(std::move(workspace)), token_(new_token()),
          queue_(options.durhost, options.leading, workspace_.root())
    {
    }

    const std::string& token() const { return token_; }

    // Every request: this machine's host, the token, and for what changes
    // anything, the page's own origin.
    httplib::Server::HandlerResponse admit(const httplib::Request& request, httplib::Response& response) const
    {
        // The order matters: a wrong Host is refused before the exemptions below, so that page
        // files and ticket links are held to it too. The comparison includes the port, which is 0
        // until set_port is called.
        if (!allowed_host(request.get_header_value("Host"), port_)) {
            send_error(response, 403, "this server answers requests for 127.0.0.1 or localhost only");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The page's own script and style are no secret; everything else
        // asks for the token, which no cookie carries: a browser would send
        // a cookie of 127.0.0.1 to every server of this machine, whatever
        // its port. A results folder's files are read with a ticket.
        if (request.method == "GET" && (request.path.starts_with("/page/") || request.path == "/favicon.ico"))
            return httplib::Server::HandlerResponse::Unhandled;
        // Let through without the token because the route itself asks tickets_ whether the ticket
        // covers the file. A new route under /t/ would have to do its own check as well.
        if (request.method == "GET" && request.path.starts_with("/t/"))
            return httplib::Server::HandlerResponse::Unhandled;
        // The query parameter wins when it is present, even if empty; the header is read only
        // without it. The printed address uses the parameter.
        const std::string given = request.has_param("token") ? request.get_param_value("token")
                                                             : request.get_header_value("X-Durhost-Token");
        // A body states its length: one sent in chunks is not read at
        // all, as nothing would bound it before it was whole in memory.
        if (request.has_header("Transfer-Encoding")) {
            // The refused body stays unread on the connection, where its bytes could be taken for
            // the next request, so the connection is to end with this answer.
            response.set_header("Connection", "close");
            send_error(response, 411, "a request's body must state its length (Content-Length), not come in chunks");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!same_token(given, token_)) {
            send_error(response, 403, "open the address durhost serve printed: its token is missing here");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Past this point the token is right. GET and HEAD go on to the routes; a POST must also
        // name an allowed Origin, and other methods end at 405.
        if (request.method != "GET" && request.method != "HEAD") {
            if (request.method != "POST") {
                send_error(response, 405, "only GET and POST are served");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (!allowed_origin(request.get_header_value("Origin"), port_)) {
                send_error(response, 403, "a change may come only from the workbench's own page");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        // Unhandled means admitted: the library goes on to look for a route. Handled would send
        // the response as it stands.
        return httplib::Server::HandlerResponse::Unhandled;
    }

    // A plain int without a lock, read by admit on the server's threads; it has to be set after
    // the bind, when the port is known, and before listening starts.
    void set_port(int port) { port_ = port; }

    void routes(httplib::Server& server)
    {
        server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
            serve_page(response, "index.html");
        });
        server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
        server.Get(R"(/page/([a-z_]+\.(js|css)))", [this](const httplib::Request& request, httplib::Response& response) {
            serve_page(response, request.matches[1].str());
        });
        server.Get("/api/catalogue", [](const httplib::Request&, httplib::Response& response) {
            send_json(response, catalogue_json());
        });
        server.Get("/api/files", [this](const httplib::Request&, httplib::Response& response) {
            send_json(response, {{"studies", workspace_.files({".toml"})},
                                 {"data", workspace_.files({".csv"})},
                                 {"results", workspace_.results_folders()},
                                 {"workspace", workspace_.root().string()}});
        });
        server.Get("/api/examples", [](const httplib::Request&, httplib::Response& response) {
            nlohmann::json list = nlohmann::json::array();
            // Lists the studies alone. The CSV files bundled beside them are written by example()
            // when a study that names them is opened.
            for (const EmbeddedFile& file : example_files())
                if (file.name.ends_with(".toml"))
                    list.push_back(file.name);
            send_json(response, list);
        });
        server.Get("/api/runs", [this](const httplib::Request&, httplib::Response& response) {
            send_json(response, runs_json());
        });
        get(server, "/api/results", [this](const httplib::Request& request) {
            // Registered through get() and not server.Get, so that an InputError about the folder
            // becomes a 400 with its message; from a plain route it would end in the general 500.
            return results_json(workspace_, request.get_param_value("folder"));
        });
        server.Get(R"(/files/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            serve_file(request.matches[1].str(), response);
        });
        // The first group is the ticket and the second the rest of the path, slashes included:
        // /t/1a2b/out/report.html asks whether ticket "1a2b" admits "out/report.html". Files
        // linked from a page by relative names thus keep the ticket in their address.
        server.Get(R"(/t/([0-9a-f]+)/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[2].str();
            if (!tickets_.admits(request.matches[1].str(), name)) {
                send_error(response, 403, "this link has expired or is not for this file: open it from the workbench");
                return;
            }
            serve_file(name, response);
        });
        post(server, "/api/ticket", [this](const nlohmann::json& body) {
            // resolve() refuses a name that leaves the workspace before a ticket exists for it.
            // The error_code form of is_directory makes a missing folder a plain false, answered
            // as an InputError.
            const std::string folder = text_field(body, "folder");
            std::error_code ec;
            if (!std::filesystem::is_directory(workspace_.resolve(folder), ec))
                throw InputError("\"" + folder + "\": no such folder in the workspace");
            return nlohmann::json{{"ticket", tickets_.issue(folder)}};
        });
        post(server, "/api/example", [this](const nlohmann::json& body) { return example(body); });
        post(server, "/api/open", [this](const nlohmann::json& body) {
            const std::string name = text_field(body, "name");
            const std::string text = workspace_.read(name, max_opened_file);
            // The form is built first, so text that is not TOML ends here with the reader's
            // message. The name and the exact text are then added to the same object.
            nlohmann::json opened = study_form_json(text, name);
            opened["name"] = name;
            opened["text"] = text;
            return opened;
        });
        // Turns text already in the page into a form again; the name serves the messages and no
        // file is opened.
        post(server, "/api/form", [](const nlohmann::json& body) {
            return study_form_json(text_field(body, "text"), text_field(body, "name"));
        });
        post(server, "/api/check", [this](const nlohmann::json& body) {
            return study_check_json(text_field(body, "text"), text_field(body, "name"), workspace_);
        });
        post(server, "/api/save", [this](const nlohmann::json& body) {
            save(body);
            return nlohmann::json{{"saved", text_field(body, "name")}};
        });
        post(server, "/api/run", [this](const nlohmann::json& body) { return run(body); });
        post(server, "/api/design", [this](const nlohmann::json& body) { return design(body); });
        post(server, "/api/alternatives", [this](const nlohmann::json& body) { return alternatives(body); });
        post(server, "/api/cancel", [this](const nlohmann::json& body) {
            return nlohmann::json{{"cancelled", queue_.cancel(run_id(body))}};
        });
    }

private:
    // Throws InputError for a missing key and for a value of another type, so handlers can use the
    // result without a test. An empty text passes.
    static std::string text_field(const nlohmann::json& body, const char* key)
    {
        const auto it = body.find(key);
        if (it == body.end() || !it->is_string())
            throw InputError(std::string("\"") + key + "\": a text is required");
        return it->get<std::string>();
    }

    // A run's number exactly as given: 4294967297 is no run, not run 1.
    static int run_id(const nlohmann::json& body)
    {
        const auto id = body.find("id");
        const bool whole = id != body.end() && id->is_number_integer();
        // The range is tested in 64 bits, before the narrowing to int: 4294967297 exceeds INT_MAX
        // and is refused, where a direct get<int>() would wrap to 1. The JSON parser stores whole
        // numbers without a sign as unsigned and -1 as signed, hence the two branches; 3.0 is a
        // float and fails `whole`.
        const bool fits = whole && (id->is_number_unsigned() ? id->get<std::uint64_t>() <= std::uint64_t{INT_MAX}
                                                              : id->get<std::int64_t>() >= 0 &&
                                                                    id->get<std::int64_t>() <= INT_MAX);
        if (!fits)
            throw InputError("\"id\": the number of a run is required (a whole number from 1 to " +
                             std::to_string(INT_MAX) + ")");
        return id->get<int>();
    }

    // Anything but a JSON true counts as false: a missing key, null, 1 or the text "true". For
    // "replace" this means that an existing file stays unless the request is explicit.
    static bool flag(const nlohmann::json& body, const char* key)
    {
        const auto it = body.find(key);
        return it != body.end() && it->is_boolean() && it->get<bool>();
    }

    // A POST of JSON whose answer is JSON: an InputError is the reader's
    // message (400), a RunError the reason (500); nothing else escapes.
    static void post(httplib::Server& server, const char* pattern,
                     std::function<nlohmann::json(const nlohmann::json&)> handle)
    {
        server.Post(pattern, [handle = std::move(handle)](const httplib::Request& request, httplib::Response& response) {
            // The false turns parse errors into a discarded value instead of an exception. An
            // array or a bare number is refused as well, because the handlers look fields up by
            // key.
            const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) {
                send_error(response, 400, "the request's body must be a JSON object");
                return;
            }
            // Capturing by reference is sound here because answer() calls the function before it
            // returns; it is not kept.
            answer(response, [&] { return handle(body); });
        });
    }

    // A GET whose answer is JSON, with the same errors as a POST's.
    static void get(httplib::Server& server, const char* pattern,
                    std::function<nlohmann::json(const httplib::Request&)> handle)
    {
        server.Get(pattern, [handle = std::move(handle)](const httplib::Request& request, httplib::Response& response) {
            answer(response, [&] { return handle(request); });
        });
    }

    // Maps what a handler throws to a status: InputError to 400, RunError and filesystem errors to
    // 500. For the last, the code's message is sent without the path that what() may hold. Other
    // exceptions pass on to the server's exception handler.
    static void answer(httplib::Response& response, const std::function<nlohmann::json()>& handle)
    {
        try {
            send_json(response, handle());
        } catch (const InputError& e) {
            send_error(response, 400, e.what());
        } catch (const RunError& e) {
            send_error(response, 500, e.what());
        } catch (const std::filesystem::filesystem_error& e) {
            send_error(response, 500, e.code().message());
        }
    }

    // Looks the name up among the embedded files and touches no disk. The policy it sets confines
    // scripts, styles and connections to this origin and rules out inline script, so a page's code
    // has to live in its .js files.
    void serve_page(httplib::Response& response, const std::string& name) const
    {
        const EmbeddedFile* file = find_embedded(page_files(), name);
        if (file == nullptr) {
            send_error(response, 404, "no such page");
            return;
        }
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                            "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
        response.set_content(file->text.data(), file->text.size(), content_type_of(std::string(name)));
    }

    // Shared by /files/, which needs the token, and /t/, which needs a ticket; both leave the
    // check of the name to resolve(). A missing file gives 404 and a refused name or an oversized
    // file 400, while a RunError from read() goes to the server's exception handler.
    void serve_file(const std::string& name, httplib::Response& response) const
    {
        try {
            const std::filesystem::path path = workspace_.resolve(name);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) {
                send_error(response, 404, "\"" + name + "\": no such file in the workspace");
                return;
            }
            // Downloads, never pages of this origin: a file of the workspace
            // is the user's, not the workbench's script. report.html is the
            // one page durhost itself wrote, shown as a page.
            const bool report = path.filename() == "report.html";
            // The report's own inline script and style may run, but sandbox without
            // allow-same-origin gives it an origin of its own, so that script cannot act as the
            // workbench page. Other files get a sandbox with nothing allowed.
            response.set_header("Content-Security-Policy",
                                report ? "default-src 'none'; img-src data:; style-src 'unsafe-inline'; "
                                         "script-src 'unsafe-inline'; sandbox allow-scripts allow-modals"
                                       : "default-src 'none'; sandbox");
            if (!report)
                response.set_header("Content-Disposition",
                                    "attachment; filename=\"" + path.filename().string() + "\"");
            // The file is read whole into memory before it is sent; 256 << 20 bytes, or 256 MiB,
            // is the most one answer may take.
            response.set_content(workspace_.read(name, std::size_t{256} << 20), content_type_of(path));
        } catch (const InputError& e) {
            send_error(response, 400, e.what());
        }
    }

    nlohmann::json runs_json() const
    {
        nlohmann::json list = nlohmann::json::array();
        for (const RunStatus& run : queue_.runs())
            list.push_back(run_json(run));
        return list;
    }

    // A name a run is given: durhost reads it after "--", and a name that
    // looks like an option is refused here, saying why.
    static std::string run_name(const nlohmann::json& body, const char* key)
    {
        return run_name(text_field(body, key));
    }
    // Takes the name by itself for alternatives(), whose studies are array elements and not fields
    // of the body.
    static std::string run_name(std::string name)
    {
        if (name.starts_with("-"))
            throw InputError("\"" + name + "\": a name that begins with '-' reads as an option; rename the file");
        return name;
    }

    // The study the page sends, saved to the name it gives: checked by the
    // reader first, so that nothing unreadable is written. The text checked
    // is the text a run of it runs.
    std::string save(const nlohmann::json& body) const
    {
        const std::string name = text_field(body, "name");
        std::string text = text_field(body, "text");
        if (!name.ends_with(".toml"))
            throw InputError("\"" + name + "\": a study file's name ends in .toml");
        // Throws for a text the reader refuses, which ends save() before the file is touched. Keep
        // it ahead of the write.
        check_study_text(text, name, workspace_);
        std::string existing;
        try {
            // A file that is missing or above the limit throws InputError and is taken as empty
            // text here. Whether something stands under the name is decided again by write(),
            // which refuses an existing file without "replace".
            existing = workspace_.read(name, max_opened_file);
        } catch (const InputError&) {
            existing.clear();
        }
        // Saving the text that is already on disk writes nothing, so running an unchanged study
        // needs no "replace" in the request.
        if (existing != text)
            workspace_.write(name, text, flag(body, "replace"));
        // Returned so that the caller queues this very text; reading the file again could give one
        // changed in the meantime.
        return text;
    }

    static std::string results_name(const std::string& study, const std::string& suffix)
    {
        // The 5 is the length of ".toml": "beam.toml" with "-results" gives "beam-results". The
        // name must have that ending, which save() has checked before run() and design() come
        // here.
        return study.substr(0, study.size() - 5) + suffix;
    }

    nlohmann::json run(const nlohmann::json& body)
    {
        // run_name comes before save, so a name that begins with '-' is refused before a file of
        // that name is written.
        const std::string name = run_name(body, "name");
        std::string text = save(body);
        const int id = queue_.submit({"study", {}, {name}, {std::move(text)}, results_name(name, "-results"), name});
        return {{"id", id}};
    }

    nlohmann::json design(const nlohmann::json& body)
    {
        const std::string name = run_name(body, "name");
        std::string text = save(body);
        std::vector<std::string> options{"--solve", text_field(body, "solve"), "--beta", text_field(body, "beta")};
        // "at" is optional: when it is missing, not a text or empty, the option is left out
        // altogether and not passed with an empty value.
        if (const auto at = body.find("at"); at != body.end() && at->is_string() && !at->get<std::string>().empty())
            options.insert(options.end(), {"--at", at->get<std::string>()});
        const int id = queue_.submit(
            {"design", options, {name}, {std::move(text)}, results_name(name, "-design"), "design of " + name});
        return {{"id", id}};
    }

    // Each study is read and checked as a run of it alone is: confined to
    // the workspace, its own models inside it; the texts checked are run.
    nlohmann::json alternatives(const nlohmann::json& body)
    {
        const auto studies = body.find("studies");
        // The array is tested before size() is used as a number of studies; both ends count, so 2
        // and 16 are accepted.
        if (studies == body.end() || !studies->is_array() || studies->size() < 2 || studies->size() > 16)
            throw InputError("\"studies\": two to sixteen study files of the workspace are required");
        std::vector<std::string> names;
        std::vector<std::string> texts;
        for (const nlohmann::json& s : *studies) {
            if (!s.is_string())
                throw InputError("\"studies\": each is a study file's name");
            const std::string name = run_name(s.get<std::string>());
            // Unlike run() and design(), this takes the studies from disk, not from the page, and
            // saves nothing. One study that is refused ends the whole request before anything is
            // queued.
            std::string text = workspace_.read(name, max_opened_file);
            check_study_text(text, name, workspace_);
            // The two lists go together by index: the text at a position is the one checked under
            // the name at that position.
            names.push_back(name);
            texts.push_back(std::move(text));
        }
        const std::string output = run_name(body, "output");
        // Called for its exceptions; the path is dropped. An output outside the workspace is thus
        // refused now, with a 400, and not later in a queued run.
        workspace_.resolve(output);
        const int id = queue_.submit({"alternatives", {}, std::move(names), std::move(texts), output, "alternatives"});
        return {{"id", id}};
    }

    // A bundled example, into the workspace with the files it reads; what
    // stands there already is kept.
    nlohmann::json example(const nlohmann::json& body) const
    {
        // The name is looked up in the bundled set, so it cannot point at a file of the workspace.
        // The .toml test keeps a bundled CSV from being opened as a study.
        const std::string name = text_field(body, "name");
        const EmbeddedFile* study = find_embedded(example_files(), name);
        if (study == nullptr || !name.ends_with(".toml"))
            throw InputError("\"" + name + "\": no such example");
        for (const EmbeddedFile& file : example_files())
            if (file.name.ends_with(".csv") && study->text.find(file.name) != std::string_view::npos) {
                // A CSV belongs to the study if its name occurs anywhere in the study's text. An
                // existing one is left as it is, and replace = false makes write() refuse one that
                // appears after this test.
                std::error_code ec;
                if (!std::filesystem::exists(workspace_.resolve(file.name), ec))
                    workspace_.write(file.name, file.text, false);
            }
        // The study itself is handed to the page and not written here; it reaches the workspace
        // when it is saved or run.
        nlohmann::json opened = study_form_json(study->text, name);
        opened["name"] = name;
        opened["text"] = study->text;
        return opened;
    }

    // Members are initialised in this order, whatever the constructor's list says: queue_ is built
    // from workspace_.root(), so workspace_ must stay above it.
    Workspace workspace_;
    std::string token_;
    FolderTickets tickets_;
    RunQueue queue_;
    int port_ = 0;
};

}  // namespace

void serve_workbench(const WorkbenchOptions& options, const std::function<void(const std::string&)>& listening)
{
    // Declared before the server so that it is destroyed after it: the handlers hold references to
    // it. The Workspace constructor throws here for a folder that does not exist, before a port is
    // taken.
    Workbench workbench(options, Workspace(options.workspace));
    httplib::Server server;
    // The server takes ownership of the pool. A worker stays with its connection while that is
    // kept alive, so the number bounds open connections and not just requests in progress.
    server.new_task_queue = [] { return new httplib::ThreadPool(connection_threads); };
    // A larger body makes the library answer 413, which the error handler below puts into words.
    server.set_payload_max_length(max_request_body);
    server.set_read_timeout(10, 0);
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"},
                                {"X-Frame-Options", "DENY"}});
    server.set_pre_routing_handler([&workbench](const httplib::Request& request, httplib::Response& response) {
        return workbench.admit(request, response);
    });
    // The last resort for what a route lets through; the text is fixed, so no detail of the
    // exception reaches the page.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, const std::exception_ptr&) {
        send_error(response, 500, "the workbench could not answer this request");
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // Called for error statuses, including those set by send_error, whose body must survive.
        // An empty body means the library itself refused the request, and gets a message chosen by
        // status.
        if (response.body.empty())
            send_error(response, response.status, response.status == 413 ? "the request is too large"
                                                  : response.status == 404 ? "no such page"
                                                                           : "the request was refused");
    });
    workbench.routes(server);
    // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, with
    // which a second workbench would share the port and its requests.
    server.set_socket_options([](int socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int port = options.port;
    if (port == 0) {
        // Returns the port the system chose, or a negative number on failure; that port, not 0,
        // goes into the address and into admit's comparisons.
        port = server.bind_to_any_port("127.0.0.1");
        if (port < 0)
            throw RunError("no free port on 127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        throw RunError("port " + std::to_string(port) + " of 127.0.0.1 is taken or cannot be had");
    }
    // Must stand between the bind, which settles the port, and listen_after_bind(), which starts
    // answering and blocks until the server stops.
    workbench.set_port(port);
    listening("http://127.0.0.1:" + std::to_string(port) + "/?token=" + workbench.token());
    server.listen_after_bind();
}

}  // namespace dur::host
