// One evaluation, in a scratch working directory so that the call's log
// lines can be shown and the user's directory stays clean.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "plugins/catalogue.h"
#include "plugins/own_model.h"
#include "cli/command.h"
#include "platform/host_error.h"
#include "platform/interrupt.h"
#include "platform/number_text.h"
#include "plugins/plugin_set.h"
#include "platform/working_directory.h"

namespace dur::host {

namespace {

// Starts from the reference vector of the resolved export, overwrites the positions the user
// assigned, and calls the bound function once. The assignments are checked in full before a
// plug-in is bound or a directory is made, so a mistyped input leaves nothing behind.
int eval_command(const std::filesystem::path& plugins, const std::string& export_name,
                 const std::vector<std::string>& given_assignments, int digits, const std::filesystem::path& model)
{
    // With --model the first word is an input already.
    std::vector<std::string> assignments = given_assignments;
    // The parser puts the first positional word into EXPORT whatever it holds. With "--model
    // m.toml a=3 b=4", export_name is "a=3" and the list holds "b=4", so the word goes back to the
    // front to keep the order typed.
    if (!model.empty() && !export_name.empty())
        assignments.insert(assignments.begin(), export_name);
    // Declared at function scope so that whatever resolve_export stores in it lives as long as
    // info is used.
    std::shared_ptr<const OwnExport> own;
    const ExportInfo* info = &resolve_export(model.empty() ? export_name : std::string(), model, own);
    std::vector<double> inputs = reference_vector(*info);
    std::map<int, std::string> given;  // position -> the assignment that gives it
    for (const std::string& a : assignments) {
        // The split is at the first '=', so "a=b=3" gives the symbol "a" and the text "b=3", which
        // then has to pass parse_number.
        const auto eq = a.find('=');
        if (eq == std::string::npos)
            throw InputError("\"" + a + "\": expected SYMBOL=VALUE");
        const std::string symbol = a.substr(0, eq);
        const auto row = find_row(*info, symbol);
        if (!row)
            throw InputError("unknown input \"" + symbol + "\" for " + export_name + " (expected one of " +
                             symbol_list(*info) + ", or p1 to p" + std::to_string(info->layout.size()) + ")");
        // The key is the position, not the spelling, so one input given both by symbol and by
        // p-number counts as a duplicate. emplace leaves the earlier entry in place, which lets
        // the message quote both.
        const auto [earlier, first] = given.emplace(row->position, a);
        if (!first)
            throw InputError("\"" + earlier->second + "\" and \"" + a + "\" both give " + row->symbol + " (position " +
                             std::to_string(row->position) + ")");
        const NumberText value = parse_number(a.substr(eq + 1));
        if (value.problem != NumberText::Problem::none)
            throw InputError("\"" + a + "\": " + number_problem(a.substr(eq + 1), value.problem));
        // Positions count from 1 and the vector from 0: position 3 is written to inputs[2].
        inputs[static_cast<std::size_t>(row->position - 1)] = value.value;
    }

    // An own model has no reference values: every input must be given.
    for (const InputRow& row : info->layout)
        if (given.find(row.position) == given.end() && std::isnan(row.reference))
            throw InputError("input " + std::string(row.symbol) + " of " + info->name +
                             " is not given (an own model has no reference values)");

    PluginSet set(plugins);
    const dur_export_fn f = set.bind(*info);
    const std::filesystem::path scratch = make_temporary_directory("durhost-eval");
    const RemoveOnInterrupt cleanup(scratch);
    double result;
    {
        // The inner block bounds the time spent in the scratch directory: by its end the call is
        // over, and the log below is opened through its full path.
        WorkingDirectory cwd(scratch);
        result = f(0, inputs.data());
    }
    std::printf("%.*g\n", digits, result);
    // An empty log name means that the export has no log. If the file was not written, the stream
    // fails to open and the loop prints nothing.
    if (*info->log != '\0') {
        std::ifstream log(scratch / info->log);
        std::string line;
        while (std::getline(log, line))
            std::printf("%s: %s\n", info->log, line.c_str());
    }
    // The error_code overload does not throw on a failed removal, so a result already printed is
    // not followed by an error exit.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return exit_ok;
}

class EvalCommand final : public Command {
public:
    void declare(CLI::App& app) override
    {
        app.add_option("EXPORT", export_name_, "export name, e.g. Mirkast_xCl (none with --model)");
        app.add_option("SYMBOL=VALUE", assignments_, "inputs by symbol or p1..p16");
        app.add_option("--model", model_, "a file with a [model] table: an own model instead of an export");
        app.add_option("--digits", digits_, "significant digits of the result (17 shows every bit)")
            ->check(CLI::Range(1, 17));
    }
    int run(const std::filesystem::path& plugins) override
    {
        return eval_command(plugins, export_name_, assignments_, digits_, model_);
    }

private:
    std::string export_name_;
    std::vector<std::string> assignments_;
    std::filesystem::path model_;
    int digits_ = 6;
};

}  // namespace

// A const at namespace scope has internal linkage by default; extern makes the row visible to
// other translation units.
extern const CommandRow eval_row = {"eval", "one evaluation; inputs not given take the reference mix",
                                    make_command<EvalCommand>};

}  // namespace dur::host
