// The evidence as a report shows it: every item while they are few, and
// beyond a few dozen, one row per kind and age (or per kind, where even
// the ages are many) with the count and the range of each number. Every
// item stays in summary.json and in the workbook.
#ifndef HOST_REPORT_EVIDENCE_SUMMARY_H
#define HOST_REPORT_EVIDENCE_SUMMARY_H

#include <cstddef>
#include <string>
#include <vector>

#include "study/evidence.h"

namespace dur::host {

// Rows of evidence a report lists one by one, and the inspection ages a
// plot marks one by one.
inline constexpr std::size_t listed_evidence_rows = 40;

struct EvidenceGroup {
    const EvidenceKind* kind;
    double first_age;
    double last_age;
    std::size_t count;
    std::string found;  // "value 0.021 to 0.045; sd 0.005"
};

// The items grouped by kind and age, or by kind alone where that would
// make more than `max_rows` groups; sorted by kind, then age.
std::vector<EvidenceGroup> evidence_groups(const std::vector<Evidence>& evidence, std::size_t max_rows);

// The distinct inspection ages, ascending.
std::vector<double> inspection_ages(const std::vector<Evidence>& evidence);

}  // namespace dur::host

#endif
