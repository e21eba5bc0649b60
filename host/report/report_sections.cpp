#include "report/report_section.h"

namespace dur::host {

// Each defined in its own file of this folder.
extern const ReportSection& reliability_section;
extern const ReportSection& updated_section;
extern const ReportSection& sobol_section;
extern const ReportSection& subset_section;
extern const ReportSection& member_section;
extern const ReportSection& costs_section;

namespace {

const ReportSection* const section_table[] = {
    &reliability_section, &updated_section, &sobol_section, &subset_section, &member_section,
    &costs_section,
};

}  // namespace

std::span<const ReportSection* const> report_sections() { return section_table; }

}  // namespace dur::host
