// What a study computes: sampling, FORM and its kin at every time of the
// grid, Sobol indices and subset simulation. Each analysis is a row of one table: its name in the study
// file's analysis list, its title in reports, and its switch.
#ifndef HOST_STUDY_ANALYSES_H
#define HOST_STUDY_ANALYSES_H

#include <span>
#include <string>
#include <string_view>

namespace dur::host {

// What a study computes besides (or instead of) sampling.
struct Analyses {
    bool sampling = true;
    bool form = false;
    bool sorm = false;
    bool importance = false;
    bool sobol = false;
    bool subset = false;
    bool reliability() const { return form || sorm || importance; }
};

struct AnalysisKind {
    const char* name;   // in the study file: analysis = ["sampling", "form"]
    const char* title;  // in reports: "FORM"
    bool Analyses::*flag;
};

std::span<const AnalysisKind> analysis_kinds();
const AnalysisKind* find_analysis(std::string_view name);

// "sampling", "form", ...: the names, quoted, for messages.
std::string analysis_name_list();

// "sampling, FORM": the titles of those a study runs.
std::string analysis_titles(const Analyses& analyses);

}  // namespace dur::host

#endif
