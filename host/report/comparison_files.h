// The files and the console table of a comparison of assessments:
// compare.json and compare.csv, best first.
#ifndef HOST_REPORT_COMPARISON_FILES_H
#define HOST_REPORT_COMPARISON_FILES_H

#include <filesystem>
#include <span>
#include <string>

#include "analysis/assessment_ranking.h"

namespace dur::host {

// A study as the comparison names it: its file as given, and the folder of
// its own results within the comparison's.
struct ComparedStudy {
    std::filesystem::path file;
    std::string folder;
};

// `studies` in the order given; `ranked` refers to them by that place.
void write_comparison_files(const std::filesystem::path& dir, std::span<const RankedAssessment> ranked,
                            std::span<const ComparedStudy> studies, std::size_t evidence_items);

// One line per study, best first, with a header line.
std::string comparison_table(std::span<const RankedAssessment> ranked, std::span<const ComparedStudy> studies);

}  // namespace dur::host

#endif
