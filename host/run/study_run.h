// One run of a study, in two steps that a host may take apart: computing
// its results in memory (sample, weigh by the evidence, evaluate, analyse),
// then writing the results folder from them. The study and design
// commands, networks, compare and the Python module share both; they decide
// where the folder is and when it is put in place.
#ifndef HOST_RUN_STUDY_RUN_H
#define HOST_RUN_STUDY_RUN_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugins/model_fn.h"
#include "plugins/propagated_model.h"
#include "platform/progress.h"
#include "probability/ranks.h"
#include "report/study_report.h"
#include "sampling/sample_set.h"
#include "study/study_file.h"

namespace dur::host {

// The study's export bound, and the depth export that measured depths are
// compared with (null when the study holds none).
struct BoundStudy {
    ModelFn f;
    ModelFn depth;
    // With a [propagation]: the model f calls, which evidence reads too.
    std::shared_ptr<const PropagatedModel> stages;
    std::filesystem::path library;  // the plug-in file of f
};

class PluginSet;
BoundStudy bind_study(PluginSet& plugins, const Study& study);

// The folder a study's results go to: -o, or NAME-results beside the
// current directory.
std::filesystem::path results_target(const std::filesystem::path& study_file,
                                     const std::optional<std::filesystem::path>& output);

struct ComputeOptions {
    std::filesystem::path logs;   // where the plug-ins log: their working directory during the run
    std::filesystem::path shown;  // where those logs will stand, for messages
    unsigned threads = 1;
    bool keep_map = false;        // a member's first realisation, cell by cell
};

// A study's results in memory, every figure of every file computed: what
// the results folder is written from, and what a host that keeps them in
// memory reads. `report.study` points at the study, which must outlive
// them.
// An analysis that ran: its unit's name, the calls of the export it made
// and how long it took.
struct AnalysisRun {
    std::string name;
    std::uint64_t calls = 0;
    double seconds = 0.0;
};

struct StudyResults {
    StudyReport report;
    std::vector<AnalysisRun> ran;  // in the order they ran
    std::vector<double> times;
    // The samples and each one's result, where the study was sampled.
    SampleSet samples;
    Ordering results;
};

StudyResults compute_study(const Study& study, const BoundStudy& bound, const ComputeOptions& options,
                           Progress& progress);

struct WriteOptions {
    std::filesystem::path study_file;       // as the user named it
    bool keep_samples = false;              // samples.csv, the member's map, the workbook's samples
    // false: summary.json and curve.csv only, no plots, report or workbook.
    bool documents = true;
    const DesignSummary* design = nullptr;  // for a design's results
    // The files behind the run, when the caller has identified them once
    // for many runs; null: identified here.
    const RunIdentity* identity = nullptr;
    std::filesystem::path library;          // the plug-in file, to identify it
};

// Writes the results folder's files into `dir` (the files that the run
// wants, in the order of the table of output files). Returns what the user
// should be told of the plots.
std::string write_study(const std::filesystem::path& dir, StudyResults& results, const WriteOptions& options,
                        Progress& progress);

// The files of a results folder, in the order they are written, with what
// each holds, for the reference.
std::vector<std::pair<std::string, std::string>> output_file_list();

struct StudyRun {
    StudyReport report;
    std::vector<double> times;
    std::string plots;  // what the user should be told of the plots
    // With return_samples: each random input's values and the result, by
    // sample, for a host that holds them in memory rather than in CSV.
    std::vector<std::vector<double>> sample_columns;
    std::vector<double> sample_results;
};

struct StudyRunOptions {
    std::filesystem::path staging;  // where the files are written; the plug-ins log there
    std::filesystem::path target;   // where they will stand, for messages
    unsigned threads = 1;
    bool keep_samples = false;
    bool return_samples = false;             // also in StudyRun
    std::filesystem::path study_file;        // as the user named it
    const DesignSummary* design = nullptr;   // for a design's results
    // false: summary.json and curve.csv only, no plots, report or workbook.
    bool documents = true;
    // The files behind the run, when the caller has identified them once
    // for many runs; null: identified here.
    const RunIdentity* identity = nullptr;
};

// compute_study, then write_study into options.staging. `report.study`
// points at `study`, which must outlive the result.
StudyRun run_study(const Study& study, const BoundStudy& bound, const StudyRunOptions& options, Progress& progress);

}  // namespace dur::host

#endif
