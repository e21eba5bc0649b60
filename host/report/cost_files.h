// The files of a study's life-cycle cost: cost.csv (the expected present
// value falling due in each year, and its running sum), and the data and
// scripts of its two plots.
#ifndef HOST_REPORT_COST_FILES_H
#define HOST_REPORT_COST_FILES_H

#include <filesystem>
#include <string>

#include "report/study_report.h"
#include "report/summary_json.h"

namespace dur::host {

bool has_costs(const StudyReport& report);
// {"mean", "se", "band": [low, high]}, as summary.json and
// alternatives.json give an expected present value.
Json cost_estimate_json(const CostEstimate& estimate);
// "EUR per m2", "per element" when no currency is named.
std::string cost_unit_text(const Costs& costs);

// How the costs are discounted, as a sentence says it: "at a real discount
// rate of 3 %", or with the inflation of the costs and the net rate.
std::string discounting_text(const Costs& costs);
void write_cost_csv(const std::filesystem::path& dir, const StudyReport& report);
// cost.dat and cost.gp: the cumulative expected present value over time.
void write_cost_plot(const std::filesystem::path& dir, const StudyReport& report);
// cost_total.dat and cost_total.gp: the distribution of the total.
void write_cost_total_plot(const std::filesystem::path& dir, const StudyReport& report);

}  // namespace dur::host

#endif
