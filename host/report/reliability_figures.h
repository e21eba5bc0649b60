// What SORM and importance sampling add at each time of a study, one table
// that summary.json and the workbook read: each method's figures by name,
// as numbers, whole counts or yes/no.
#ifndef HOST_REPORT_RELIABILITY_FIGURES_H
#define HOST_REPORT_RELIABILITY_FIGURES_H

#include <span>

#include "analysis/reliability_analysis.h"

namespace dur::host {

struct ReliabilityFigure {
    enum class Type { number, count, flag };
    const char* name;
    Type type;
    double (*value)(const ReliabilityAtTime&);
};

struct ReliabilityMethod {
    const char* key;    // summary.json's array and the workbook's sheet
    const char* title;  // "SORM"
    bool (*ran)(const ReliabilityAtTime&);
    std::span<const ReliabilityFigure> figures;
};

std::span<const ReliabilityMethod> reliability_methods();

}  // namespace dur::host

#endif
