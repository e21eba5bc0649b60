// The compiled half of the Python module: the exports, calls of an export
// over rows held in memory, and errors as Python exceptions. The package's
// Python half (durhost/__init__.py) turns the inputs a notebook holds (a
// DataFrame, a dict of arrays) into rows.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "run/design_run.h"
#include "run/study_run.h"
#include "frame/screen_inputs.h"
#include "platform/c_numbers.h"
#include "platform/host_error.h"
#include "platform/parallel.h"
#include "platform/progress.h"
#include "platform/results_folder.h"
#include "platform/working_directory.h"
#include "sampling/memory_need.h"
#include "report/result_columns.h"
#include "plugins/catalogue.h"
#include "plugins/own_model.h"
#include "plugins/plugin_set.h"

namespace py = pybind11;

namespace dur::host {
namespace {

// The plug-ins of the package: beside the module, in plugins/.
std::filesystem::path plugin_directory;

PluginSet& plugins()
{
    static PluginSet set(plugin_directory);
    return set;
}

// A bundled export bound once and kept, so that a call of a few rows costs
// no search of the plug-in's symbols. Python's lock guards it: binding
// happens with the GIL held.
dur_export_fn bound(const ExportInfo& info)
{
    static std::map<const ExportInfo*, dur_export_fn> functions;
    const auto known = functions.find(&info);
    if (known != functions.end())
        return known->second;
    const dur_export_fn f = plugins().bind(info);
    functions.emplace(&info, f);
    return f;
}

py::dict export_dict(const ExportInfo& e)
{
    py::list inputs;
    for (const InputRow& row : e.layout) {
        py::dict input;
        input["symbol"] = row.symbol;
        input["name"] = row.message;
        input["unit"] = row.unit;
        input["reference"] = row.reference;
        inputs.append(input);
    }
    py::dict d;
    d["name"] = e.name;
    d["plugin"] = e.plugin;
    d["result"] = result_key(e.kind);
    d["unit"] = e.unit;
    d["log"] = e.log;
    d["inputs"] = inputs;
    return d;
}

py::list exports_as_list()
{
    py::list list;
    for (const ExportInfo& e : exports())
        list.append(export_dict(e));
    return list;
}

// An own model of a model file, kept alive while Python holds it; bound
// at its first call (one trampoline of the guard for all its calls).
struct Model {
    std::shared_ptr<const OwnExport> own;
    dur_export_fn f = nullptr;
};

// Fewer rows than this are called at once; more are called on threads
// that stop within a few blocks of these when Python is interrupted.
constexpr std::size_t interruptible_rows = 65536;

// Runs `work` on a thread with a working directory of its own (the work
// moves it: a run into its results, calls that log into their folder),
// `directory` where one is given, the GIL released. Every 10 ms the caller
// looks for a signal for Python; at one it cancels `progress`, waits for
// the work to unwind where it next reports (a results folder removed with
// it) and raises the signal's exception, KeyboardInterrupt for Ctrl-C.
// The threads the work starts share its directory.
template <typename Work>
void run_interruptibly(Progress& progress, const std::filesystem::path& directory, Work work)
{
    std::exception_ptr error;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread worker([&] {
        try {
            own_working_directory();
            if (!directory.empty() && chdir(directory.c_str()) != 0)
                throw RunError("cannot give the calls a directory for their logs: " + directory.string());
            work();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    bool interrupted = false;
    for (;;) {
        bool ended = false;
        {
            py::gil_scoped_release free;
            std::unique_lock lock(mutex);
            ended = finished.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; });
        }
        if (ended)
            break;
        if (!interrupted && PyErr_CheckSignals() != 0) {
            interrupted = true;
            progress.cancel();
        }
    }
    worker.join();
    if (interrupted)
        throw py::error_already_set();
    if (error)
        std::rethrow_exception(error);
}

// Whether a row could make the export write to its log: a value that
// breaks one of its screened rules, NaN counted as breaking. A row that
// cannot is called where it stands.
bool could_log(const ExportInfo& info, const double* row)
{
    for (const ScreenedInput& input : info.screened)
        if (breaks_rule(row[input.position - 1], input.rule, NanPolicy::report))
            return true;
    return false;
}

// The lines a log holds (its folder is removed with the call).
std::vector<std::string> take_log(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Calls f on every row of x (rows x width, row-major) into y, on
// `threads`, reporting to `progress` every so many rows.
void call_rows(dur_export_fn f, const double* x, std::size_t rows, std::size_t width, double* y, unsigned threads,
               Progress& progress)
{
    parallel_blocks(rows, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        std::vector<double> v(width);
        std::size_t until_report = interruptible_rows;
        for (std::size_t r = begin; r < end; ++r) {
            // The carbonation plug-ins write into their vector.
            std::copy(x + r * width, x + (r + 1) * width, v.begin());
            y[r] = f(0, v.data());
            if (--until_report == 0) {
                progress.advance(interruptible_rows);
                until_report = interruptible_rows;
            }
        }
    });
}

// A folder of its own for the logs of one evaluation, removed with it.
class LogFolder {
public:
    LogFolder() : path_(make_temporary_directory("durhost-log")) {}
    ~LogFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// evaluate(export, rows, threads, log_dir) -> (results, log lines). With
// no log_dir, the lines of a log written in a folder of the call's own;
// with one, the log is left there.
using Rows = py::array_t<double, py::array::c_style | py::array::forcecast>;

py::tuple evaluate_rows(const ExportInfo& info, dur_export_fn f, const Rows& x, unsigned requested_threads,
                        const std::string& given_log_dir)
{
    if (x.ndim() != 2)
        throw InputError("X must be 2-D: one row per call");
    const std::size_t rows = static_cast<std::size_t>(x.shape(0));
    const std::size_t width = static_cast<std::size_t>(x.shape(1));
    if (width != info.layout.size())
        throw InputError(std::string(info.name) + " takes " + std::to_string(info.layout.size()) +
                         " inputs a row; X has " + std::to_string(width) + " columns");
    py::array_t<double> y(static_cast<py::ssize_t>(rows));
    const double* in = x.data();
    double* out = y.mutable_data();
    // Rows that could make the export log are called on a thread whose
    // working directory is the log's folder (Linux lets a thread have a
    // directory of its own), so that the interpreter's never moves. Many
    // rows go to such a thread anyway: they are not screened first.
    bool may_log = false;
    if (*info.log != '\0' && rows >= interruptible_rows)
        may_log = true;
    for (std::size_t r = 0; r < rows && !may_log && *info.log != '\0'; ++r)
        may_log = could_log(info, in + r * width);
    const bool capture = given_log_dir.empty();
    std::unique_ptr<LogFolder> own_folder = capture && may_log ? std::make_unique<LogFolder>() : nullptr;
    const std::filesystem::path log_dir = own_folder ? own_folder->path() : std::filesystem::path(given_log_dir);
    const unsigned threads = usable_thread_count(requested_threads);
    Progress progress;
    if (rows < interruptible_rows && !may_log) {
        py::gil_scoped_release free;
        call_rows(f, in, rows, width, out, threads, progress);
    } else {
        run_interruptibly(progress, may_log ? log_dir : std::filesystem::path(),
                          [&] { call_rows(f, in, rows, width, out, threads, progress); });
    }
    py::list lines;
    if (capture && may_log)
        for (const std::string& line : take_log(log_dir / info.log))
            lines.append(line);
    return py::make_tuple(y, lines);
}

Study study_of(const std::string& source, bool is_text, const std::string& name)
{
    return is_text ? parse_study(source, name) : read_study(source);
}

// The samples a run kept, as arrays: each random input's column, and the
// result. None where it kept none.
py::object samples_of(const Study& study, const StudyRun& run)
{
    if (run.sample_columns.empty())
        return py::none();
    py::dict samples;
    for (std::size_t j = 0; j < study.random.size(); ++j)
        samples[study.random[j].row.symbol] = py::array_t<double>(
            static_cast<py::ssize_t>(run.sample_columns[j].size()), run.sample_columns[j].data());
    samples["result"] =
        py::array_t<double>(static_cast<py::ssize_t>(run.sample_results.size()), run.sample_results.data());
    return samples;
}

// A study's results as the engine left them, held for Python: the study
// they point at, the folder the plug-ins logged into, and what identifies
// the run. Python reads them from memory; write() puts a results folder in
// place from them, as the command writes one.
class HeldResults {
public:
    HeldResults(Study study, std::filesystem::path logs, bool keep_samples)
        : study_(std::make_unique<const Study>(std::move(study))), logs_(std::move(logs)), keep_samples_(keep_samples)
    {
    }

    // Computes the study's results, interruptibly, with the plug-ins logging
    // into `logs_`; `identity` is the file the results quote.
    void compute(const std::string& identity, unsigned threads)
    {
        check_memory(*study_, available_bytes());
        const BoundStudy bound = bind_study(plugins(), *study_);
        library_ = bound.library;
        Progress progress;
        run_interruptibly(progress, {}, [&] {
            results_ = compute_study(
                *study_, bound,
                {.logs = logs_, .shown = logs_, .threads = usable_thread_count(threads), .keep_map = keep_samples_},
                progress);
        });
        identity_ = identify_run(identity, library_);
        results_.report.identity = identity_;
        identity_file_ = identity;
    }

    // The analyses that ran, in order: each one's name, calls and seconds.
    py::list ran() const
    {
        py::list list;
        for (const AnalysisRun& a : results_.ran)
            list.append(py::make_tuple(a.name, a.calls, a.seconds));
        return list;
    }

    // summary.json's text as it stands in memory (no plots drawn).
    std::string summary() const { return summary_text(results_.report); }

    // curve.csv's columns, each an array (NaN where a cell is empty); None
    // for a limit state, which has no curve.
    py::object curve() const
    {
        const StudyReport& r = results_.report;
        if (r.study->export_info->kind == ResultKind::limit_state)
            return py::none();
        py::dict columns;
        const std::size_t rows = result_rows(r);
        for (const ResultColumn& column : result_columns(r)) {
            py::array_t<double> values(static_cast<py::ssize_t>(rows));
            double* out = values.mutable_data();
            for (std::size_t k = 0; k < rows; ++k)
                out[k] = column.value(r, k).value_or(std::nan(""));
            columns[py::str(column.name)] = values;
        }
        return columns;
    }

    // Each random input's values and the result, by sample: None unless the
    // samples were kept.
    py::object samples() const
    {
        const StudyReport& r = results_.report;
        if (!keep_samples_ || !r.sampled)
            return py::none();
        const SampleSet& set = results_.samples;
        py::dict samples;
        for (std::size_t j = 0; j < r.study->random.size(); ++j)
            samples[r.study->random[j].row.symbol] = owned_array(set.column(j, usable_thread_count(0)));
        std::vector<double> result(set.count);
        for (std::size_t i = 0; i < set.count; ++i)
            result[i] = results_.results.value(i);
        samples["result"] = owned_array(std::move(result));
        return samples;
    }

    // The results folder at `target`, as `durhost study` writes it: whole or
    // not at all, never over a folder that is not a durhost run's, the
    // plug-ins' logs inside it.
    void write(const std::string& target)
    {
        ResultsFolder folder(target, {});
        StudyReport& r = results_.report;
        // The logs and the folder are named where they will stand while the
        // files are written, and as they were afterwards, whatever happens.
        struct Named {
            StudyReport& report;
            std::vector<std::string> logs;
            std::filesystem::path folder;
            ~Named()
            {
                report.logs = std::move(logs);
                report.folder = std::move(folder);
            }
        } as_computed{r, r.logs, r.folder};
        try {
            r.logs.clear();
            for (const std::string& log : as_computed.logs) {
                const std::filesystem::path name = std::filesystem::path(log).filename();
                std::filesystem::copy_file(logs_ / name, folder.staging() / name);
                r.logs.push_back((folder.target() / name).string());
            }
            r.folder = folder.target();
            Progress progress;
            write_study(folder.staging(), results_,
                        {.study_file = identity_file_, .keep_samples = keep_samples_, .identity = &identity_,
                         .library = library_},
                        progress);
        } catch (const RunError& e) {
            // Named where the results were to stand, not by the hidden
            // folder they were being written into.
            std::string message = e.what();
            const std::string staging = folder.staging().string();
            for (std::size_t at = message.find(staging); at != std::string::npos; at = message.find(staging))
                message.replace(at, staging.size(), folder.target().string());
            throw RunError(message);
        } catch (const std::filesystem::filesystem_error& e) {
            throw RunError("cannot write the results to " + target + ": " + e.code().message());
        }
        folder.commit();
    }

private:
    // A vector handed to numpy without a copy: the array owns it.
    static py::array_t<double> owned_array(std::vector<double>&& values)
    {
        auto* held = new std::vector<double>(std::move(values));
        const py::capsule owner(held, [](void* p) { delete static_cast<std::vector<double>*>(p); });
        return py::array_t<double>(static_cast<py::ssize_t>(held->size()), held->data(), owner);
    }

    std::unique_ptr<const Study> study_;
    std::filesystem::path logs_;
    bool keep_samples_;
    StudyResults results_;
    std::filesystem::path library_;
    RunIdentity identity_;
    std::string identity_file_;
};

std::unique_ptr<HeldResults> compute_held(const std::string& source, bool is_text, const std::string& name,
                                          const std::string& logs, const std::string& identity, unsigned threads,
                                          bool keep_samples)
{
    auto held = std::make_unique<HeldResults>(study_of(source, is_text, name), logs, keep_samples);
    held->compute(identity, threads);
    return held;
}

// Where a run from Python writes: the results folder `target`, and
// `identity`, the file whose SHA-256 the results quote (the study file,
// or a copy of the text).
struct Destination {
    std::string target;
    std::string identity;
    unsigned threads = 0;
    bool keep_samples = false;
};

StudyRunOptions run_options(const ResultsFolder& results, const Destination& to)
{
    return {.staging = results.staging(),
            .target = results.target(),
            .threads = usable_thread_count(to.threads),
            .keep_samples = to.keep_samples,
            .return_samples = to.keep_samples,
            .study_file = to.identity};
}

std::vector<std::filesystem::path> watched(const std::string& source, bool is_text)
{
    return is_text ? std::vector<std::filesystem::path>{} : std::vector<std::filesystem::path>{source};
}

// A design of that study, as `durhost design` makes it. Returns its kept
// samples.
py::object run_design_into(const std::string& source, bool is_text, const std::string& name, const Destination& to,
                           const DesignRequest& request)
{
    const DesignPlan plan = plan_design(study_of(source, is_text, name), request);
    const BoundStudy bound = bind_study(plugins(), plan.study);
    Progress progress;
    ResultsFolder results(to.target, watched(source, is_text));
    DesignRun design;
    run_interruptibly(progress, {}, [&] {
        design = run_design(plan, bound, run_options(results, to), progress);
        results.commit();
    });
    return samples_of(*design.solved, design.run);
}

// A results folder copied to `target` as durhost writes one: into a
// staging folder beside it, then put in place whole, never over a folder
// that is not a durhost run's.
void copy_results(const std::string& from, const std::string& target)
{
    ResultsFolder results(target, {});
    try {
        for (const auto& entry : std::filesystem::directory_iterator(from)) {
            if (entry.path().filename() == results_marker)
                continue;
            std::filesystem::copy(entry.path(), results.staging() / entry.path().filename(),
                                  std::filesystem::copy_options::recursive);
        }
    } catch (const std::filesystem::filesystem_error& e) {
        throw RunError("cannot write the results to " + target + ": " + e.code().message());
    }
    results.commit();
}

// Checks a study without running it: its errors as the command gives them.
void check_study(const std::string& source, bool is_text, const std::string& name)
{
    (void)study_of(source, is_text, name);
}

}  // namespace
}  // namespace dur::host

PYBIND11_MODULE(_durhost, m)
{
    using namespace dur::host;
    m.doc() = "durhost's compiled half: the exports and calls of an export over rows in memory.";
    static py::exception<InputError> input_error(m, "InputError", PyExc_ValueError);
    static py::exception<RunError> run_error(m, "RunError", PyExc_RuntimeError);
    // pybind11 hands the translator its exception by value.
    py::register_exception_translator([](std::exception_ptr p) {  // NOLINT(performance-unnecessary-value-param)
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const InputError& e) {
            PyErr_SetString(input_error.ptr(), e.what());
        } catch (const RunError& e) {
            PyErr_SetString(run_error.ptr(), e.what());
        } catch (const std::filesystem::filesystem_error& e) {
            // An I/O failure as the command reports it: the file and the reason.
            PyErr_SetString(run_error.ptr(), (e.path1().string() + ": " + e.code().message()).c_str());
        }
    });
    m.def("set_plugin_directory", [](const std::string& dir) { plugin_directory = dir; },
          "Where the plug-ins are: called once, by the package, before any call.");
    // Every call reads and writes numbers as C does, whatever locale the
    // Python process set.
    using InC = py::call_guard<CNumbers>;
    m.def("exports", &exports_as_list, "Each export: its plug-in, result kind, unit, log and input layout.", InC());
    py::class_<Model>(m, "Model", "An own model, from a model file ([model] library, export, inputs, result).")
        .def(py::init([](const std::string& file) { return Model{read_model_file(file)}; }), py::arg("file"), InC())
        .def_property_readonly("info", [](const Model& model) { return export_dict(model.own->info); });
    m.def(
        "evaluate_export",
        [](const std::string& name, const Rows& x, unsigned threads, const std::string& log_dir) {
            const ExportInfo* info = find_export(name);
            if (info == nullptr)
                throw InputError("unknown export \"" + name + "\" (expected one of " + export_list() + ")");
            return evaluate_rows(*info, bound(*info), x, threads, log_dir);
        },
        py::arg("name"), py::arg("x"), py::arg("threads"), py::arg("log_dir"), InC());
    m.def(
        "evaluate_model",
        [](Model& model, const Rows& x, unsigned threads, const std::string& log_dir) {
            if (model.f == nullptr)
                model.f = plugins().bind(model.own->info);
            return evaluate_rows(model.own->info, model.f, x, threads, log_dir);
        },
        py::arg("model"), py::arg("x"), py::arg("threads"), py::arg("log_dir"), InC());
    m.def("check_study", &check_study, py::arg("source"), py::arg("is_text"), py::arg("name"), InC());
    m.def("copy_results", &copy_results, py::arg("source"), py::arg("target"), InC());
    py::class_<HeldResults>(m, "HeldResults", "A study's results as the engine left them, in memory.")
        .def("summary", &HeldResults::summary, InC())
        .def("ran", &HeldResults::ran)
        .def("curve", &HeldResults::curve)
        .def("samples", &HeldResults::samples)
        .def("write", &HeldResults::write, py::arg("target"), InC());
    m.def("compute_study", &compute_held, py::arg("source"), py::arg("is_text"), py::arg("name"), py::arg("logs"),
          py::arg("identity"), py::arg("threads"), py::arg("keep_samples"), InC());
    m.def(
        "run_design",
        [](const std::string& source, bool is_text, const std::string& name, const std::string& target,
           const std::string& identity, unsigned threads, bool keep_samples, const std::string& solve, double beta,
           std::optional<double> at, const std::string& method, std::optional<std::pair<double, double>> range) {
            return run_design_into(source, is_text, name, {target, identity, threads, keep_samples},
                                   {.solve = solve, .beta = beta, .at = at, .method = method, .range = range});
        },
        py::arg("source"), py::arg("is_text"), py::arg("name"), py::arg("target"), py::arg("identity"),
        py::arg("threads"), py::arg("keep_samples"), py::arg("solve"), py::arg("beta"), py::arg("at"), py::arg("method"),
        py::arg("range"), InC());
}
