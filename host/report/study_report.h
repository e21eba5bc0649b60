// A finished study's results, the StudyReport, and the files that give them
// as data: summary.json, design.json, curve.csv and samples.csv (on
// request). The workbook, report.html, the plots and the console have files
// of their own. The writers only write: every figure they show is in the
// StudyReport already.
#ifndef HOST_REPORT_STUDY_REPORT_H
#define HOST_REPORT_STUDY_REPORT_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/life_cycle_cost.h"
#include "analysis/member_statistics.h"
#include "analysis/reliability_analysis.h"
#include "analysis/sobol_analysis.h"
#include "analysis/subset_analysis.h"
#include "report/run_identity.h"
#include "sampling/sampler.h"
#include "analysis/statistics.h"
#include "study/study_file.h"
#include "analysis/updating.h"

namespace dur::host {

// What a design found, for design.json and the report.
struct DesignSummary {
    std::string solve;
    double value = 0.0;
    std::optional<std::pair<double, double>> interval;
    double beta = 0.0;
    double target_beta = 0.0;
    std::optional<double> at_years;
    std::string method;
    std::size_t trials = 0;
    std::uint64_t calls = 0;
};

struct StudyReport {
    const Study* study = nullptr;
    std::filesystem::path folder;     // where the results will stand, for messages
    unsigned threads = 1;
    std::vector<CurvePoint> curve;
    ResultSummary result{};
    std::optional<double> first_below_target;
    std::vector<double> sensitivity;  // per random input
    // What the sensitivity is taken on: the result, or for a depth the
    // margin cover - depth at the target crossing (or the last time).
    std::string sensitivity_basis;
    Histogram histogram;
    std::optional<CoverMark> cover;
    std::uint64_t calls = 0;
    std::uint64_t reporting_calls = 0;
    std::uint64_t nan_results = 0;
    std::vector<std::string> logs;    // where the plug-in logs will be
    double elapsed_seconds = 0.0;
    bool sampled = true;              // false: FORM and its kin alone
    std::vector<ReliabilityAtTime> reliability;
    // A limit state's one Pf: from the samples, or from Monte Carlo run to
    // a target precision.
    std::optional<ProbabilityEstimate> probability;
    // Monte Carlo on a grid run to a target precision: the calls it spent
    // at the last time, and whether the target was reached.
    std::optional<Precision> precision;
    std::size_t used_samples = 0;  // the samples the statistics rest on
    // With evidence: the results updated by it.
    std::optional<UpdatedResults> updated;
    // Each random input's mean and sd as sampled.
    std::optional<InputMoments> sampled_inputs;
    std::optional<RunIdentity> identity;
    std::optional<DesignSummary> design;
    std::vector<std::string> plots;  // those drawn, by name
    // A [member]'s extent of corrosion.
    std::optional<MemberResults> member;
    std::optional<SobolResult> sobol;
    std::vector<SubsetAtTime> subset;  // one entry for a limit state
    // What the alternative costs over its life, from the samples.
    std::optional<LifeCycleCost> costs;
};

// Every result kind but a limit state: its results are a curve over the
// study's times.
bool on_time_grid(const StudyReport& report);

// Whether the report carries FORM results, and SORM results.
bool has_form(const StudyReport& report);
bool has_sorm(const StudyReport& report);

// The FORM result that the console and the report show with its design
// point: at the first time beta falls below the target (the sampled beta's
// crossing, or FORM's own where nothing was sampled), else at the last time
// FORM converged; null when it converged nowhere.
const ReliabilityAtTime* shown_design_point(const StudyReport& report);

// The times at which SORM ran but its formulas do not apply (beta <= 0):
// its values are left empty there.
std::size_t sorm_outside_domain(const StudyReport& report);

// summary.json's text, and the file.
std::string summary_text(const StudyReport& report);
void write_summary_json(const std::filesystem::path& dir, const StudyReport& report);
void write_design_json(const std::filesystem::path& dir, const DesignSummary& design);
void write_curve_csv(const std::filesystem::path& dir, const StudyReport& report);
// One realisation of a member, cell by cell: member_map.csv.
void write_member_map_csv(const std::filesystem::path& dir, const StudyReport& report);
void write_samples_csv(const std::filesystem::path& dir, const Study& study, const SampleSet& samples,
                       const Ordering& results);


}  // namespace dur::host

#endif
