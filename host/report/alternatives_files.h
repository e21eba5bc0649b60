// The files of `durhost alternatives`: alternatives.json and .csv, the
// plots that set the alternatives side by side, report.html and
// results.xlsx. Each alternative's own results folder is written beside
// them by the command.
#ifndef HOST_REPORT_ALTERNATIVES_FILES_H
#define HOST_REPORT_ALTERNATIVES_FILES_H

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/alternative_ranking.h"
#include "report/study_report.h"

namespace dur::host {

struct Alternative {
    std::string name;              // --names, or the study file's stem
    std::filesystem::path study;   // as given
    std::string folder;            // its own results, inside the folder
    const StudyReport* report = nullptr;  // with its costs
};

// Writes every file but the alternatives' folders; `shown` is where the
// folder will stand, for messages. Returns what the user is told of the
// plots.
std::string write_alternatives_files(const std::filesystem::path& dir, const std::filesystem::path& shown,
                                     const std::vector<Alternative>& alternatives,
                                     const AlternativeRanking& ranking);

// The ranking as the console shows it.
std::string alternatives_table(const std::vector<Alternative>& alternatives,
                               const AlternativeRanking& ranking);

}  // namespace dur::host

#endif
