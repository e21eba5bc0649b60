// One evaluation per CSV row, streamed in blocks: constant memory, every
// core with a vector of its own, rows written in their input order.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "platform/atomic_file.h"
#include "plugins/catalogue.h"
#include "plugins/own_model.h"
#include "cli/command.h"
#include "cli/study_options.h"
#include "plugins/csv_batch.h"
#include "platform/host_error.h"
#include "platform/parallel.h"
#include "plugins/plugin_set.h"
#include "platform/progress.h"
#include "platform/status_line.h"
#include "platform/working_directory.h"

namespace dur::host {
namespace {

// Rows read, evaluated and written per round. It bounds the memory in use whatever the length of
// the file, and progress moves once per block.
constexpr std::size_t block_rows = 65536;

// A stream that has failed stays failed, so one check after a block also catches an error in any
// of its rows. The reason comes from errno where it is set, with a general text otherwise.
void check_written(const std::ostream& out, const std::string& what)
{
    if (!out)
        throw RunError("cannot write " + what + ": " + (errno ? std::strerror(errno) : "write error"));
}

// Settles the export and the columns first, so that unusable input is refused before an output is
// opened. Each block is then evaluated in parallel but written by this thread alone, which keeps
// the rows in order.
int batch_command(const std::filesystem::path& plugins, const std::string& export_name,
                  const std::filesystem::path& input, const std::optional<std::filesystem::path>& output,
                  unsigned threads, const std::filesystem::path& model)
{
    // Lives until the function returns, as long as info is used.
    std::shared_ptr<const OwnExport> own;
    const ExportInfo* info = &resolve_export(export_name, model, own);
    std::error_code ec;
    // On some systems a folder can be opened as a stream and fails only when read, hence a test of
    // its own. With ec a missing file does not throw here; it falls through to the open check
    // below.
    if (std::filesystem::is_directory(input, ec))
        throw InputError(input.string() + ": is a folder, not a CSV file");
    std::ifstream in(input, std::ios::binary);
    if (!in)
        throw InputError("cannot read " + input.string());
    CsvBatch batch(in, input.string(), *info);
    // An own model has no reference values: the header gives every input.
    for (const InputRow& row : info->layout)
        if (!batch.gives(row.position) && std::isnan(row.reference))
            throw InputError(input.string() + ":1: no column gives " + row.symbol + " (an own model has no reference "
                             "values: name every input)");

    PluginSet set(plugins);
    const dur_export_fn f = set.bind(*info);
    const bool logs = *info->log != '\0';
    // The log is appended to and may hold lines from earlier runs, so it is counted before and
    // after: 120 lines before and 123 after mean 3 from this run. An export with an empty log name
    // is not counted.
    const std::size_t log_lines_before = logs ? count_lines(info->log) : 0;
    threads = usable_thread_count(threads);

    std::unique_ptr<AtomicFile> file;
    if (output)
        file = std::make_unique<AtomicFile>(*output);
    std::ostream& out = file ? static_cast<std::ostream&>(file->stream()) : std::cout;
    const std::string out_name = output ? output->string() : std::string("standard output");
    // Cleared so that a failed write does not report the reason of some earlier call.
    errno = 0;
    // Written before the loop, so an input with a header and no rows still gives a valid CSV with
    // its result column.
    out << batch.header() << ",result\n";
    check_written(out, out_name);

    StatusLine status_line;
    Progress progress(status_line.when(stderr_is_terminal()));
    const auto total_bytes = std::filesystem::file_size(input, ec);
    progress.phase("evaluating rows", ec ? 0 : total_bytes);
    std::uint64_t bytes_shown = 0;

    std::vector<std::string> lines;
    std::vector<std::vector<double>> vectors;
    std::vector<double> results;
    std::size_t rows = 0;
    while (batch.read_block(block_rows, lines, vectors)) {
        // Sized before the threads start. Each row then writes only its own element, so no lock is
        // needed.
        results.assign(lines.size(), 0.0);
        parallel_blocks(lines.size(), threads, [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t r = begin; r < end; ++r)
                if (!lines[r].empty())
                    results[r] = f(0, vectors[r].data());
        });
        // Large enough: %.17g takes at most 24 characters, and the comma, newline and terminator
        // make 27. Seventeen significant digits read back as the same double.
        char text[40];
        for (std::size_t r = 0; r < lines.size(); ++r) {
            // A blank line was not evaluated above either. It gives no output row and is left out
            // of the count.
            if (lines[r].empty())
                continue;
            std::snprintf(text, sizeof text, ",%.17g\n", results[r]);
            out << lines[r] << text;
            ++rows;
        }
        check_written(out, out_name);
        // At the end of the file tellg no longer gives a position, so the last block counts as the
        // whole size. advance takes an increment, hence the subtraction of what was shown before.
        const std::uint64_t done = in.eof() ? total_bytes : static_cast<std::uint64_t>(in.tellg());
        progress.advance(done - bytes_shown);
        bytes_shown = done;
    }
    progress.finish();
    if (file) {
        // Reached only when each block has passed its write check; an exception before this skips
        // the commit.
        file->commit();
    } else {
        // Two layers are flushed in turn, the C++ stream and then the C buffer of stdout, as a
        // full disk may show only at the second.
        out.flush();
        check_written(out, out_name);
        if (std::fflush(stdout) != 0)
            throw RunError("cannot write standard output: " + std::string(std::strerror(errno)));
    }

    // The message goes to standard error so that it cannot mix with CSV rows on standard output.
    // Logged rows keep their results in the output, and the exit code is still exit_ok.
    const std::size_t log_lines_after = logs ? count_lines(info->log) : 0;
    if (log_lines_after > log_lines_before)
        std::fprintf(stderr, "%zu of %zu rows reported inadmissible inputs in %s\n", log_lines_after - log_lines_before,
                     rows, info->log);
    return exit_ok;
}

// The two positional arguments shift with --model: "batch EXPORT INPUT.csv" fills both, while
// "batch --model FILE.toml INPUT.csv" puts the CSV file into export_name_. run sorts this out.
class BatchCommand final : public Command {
public:
    void declare(CLI::App& app) override
    {
        app.add_option("EXPORT", export_name_, "export name (none with --model)");
        app.add_option("INPUT.csv", input_, "columns named by symbol or p1..p16");
        app.add_option("--model", model_, "a file with a [model] table: an own model instead of an export");
        declare_output(app, output_, "output CSV (default: standard output)");
        app.add_option("--threads", threads_, "threads (default: every core)");
    }
    int run(const std::filesystem::path& plugins) override
    {
        // With --model, the one positional argument is the CSV file.
        if (!model_.empty() && input_.empty())
            return batch_command(plugins, "", export_name_, output_, threads_, model_);
        // Neither argument is marked as required in declare, since the --model form leaves input_
        // empty; the check is made here instead.
        if (input_.empty())
            throw InputError("batch needs an export and a CSV file: durhost batch EXPORT INPUT.csv "
                             "(or durhost batch --model FILE.toml INPUT.csv)");
        return batch_command(plugins, export_name_, input_, output_, threads_, model_);
    }

private:
    std::string export_name_;
    std::filesystem::path input_;
    std::filesystem::path model_;
    std::optional<std::filesystem::path> output_;
    unsigned threads_ = 0;
};

}  // namespace

extern const CommandRow batch_row = {"batch", "one evaluation per CSV row; adds a result column",
                                     make_command<BatchCommand>};

}  // namespace dur::host
