#include "report/result_columns.h"

#include <cmath>

namespace dur::host {
namespace {

bool always(const StudyReport&) { return true; }
bool sampled(const StudyReport& r) { return r.sampled; }
bool form(const StudyReport& r) { return has_form(r); }
bool sorm(const StudyReport& r) { return has_sorm(r); }
bool updated(const StudyReport& r) { return r.updated.has_value(); }

std::optional<double> time_of(const StudyReport& r, std::size_t k)
{
    return r.sampled ? r.curve[k].t : r.reliability[k].t;
}

// NaN is no value: Pf where every call gave NaN, an approximation outside
// its domain.
std::optional<double> given(bool present, double v)
{
    return present && !std::isnan(v) ? std::optional<double>(v) : std::nullopt;
}

// Withheld where the evidence left too few effective samples.
std::optional<double> updated_value(const StudyReport& r, std::size_t k, double UpdatedCurvePoint::*figure)
{
    if (r.updated->collapsed)
        return std::nullopt;
    return given(true, r.updated->curve[k].*figure);
}

const ResultColumn columns[] = {
    {"t_years", always, time_of},
    {"Pf", sampled, [](const StudyReport& r, std::size_t k) { return given(true, r.curve[k].pf); }},
    {"beta", sampled, [](const StudyReport& r, std::size_t k) { return given(true, r.curve[k].beta); }},
    {"Pf_low", sampled, [](const StudyReport& r, std::size_t k) { return given(true, r.curve[k].pf_low); }},
    {"Pf_high", sampled, [](const StudyReport& r, std::size_t k) { return given(true, r.curve[k].pf_high); }},
    {"beta_form", form,
     [](const StudyReport& r, std::size_t k) {
         const FormResult& f = r.reliability[k].form;
         return given(f.converged, f.beta);
     }},
    {"beta_sorm", sorm,
     [](const StudyReport& r, std::size_t k) {
         const ReliabilityAtTime& at = r.reliability[k];
         return given(at.has_sorm, at.sorm.beta_breitung);
     }},
    {"Pf_updated", updated,
     [](const StudyReport& r, std::size_t k) { return updated_value(r, k, &UpdatedCurvePoint::pf); }},
    {"beta_updated", updated,
     [](const StudyReport& r, std::size_t k) { return updated_value(r, k, &UpdatedCurvePoint::beta); }},
};

}  // namespace

std::vector<const ResultColumn*> result_columns(const StudyReport& report)
{
    std::vector<const ResultColumn*> present;
    for (const ResultColumn& c : columns)
        if (c.present(report))
            present.push_back(&c);
    return present;
}

int result_column_number(const StudyReport& report, std::string_view name)
{
    int number = 0;
    for (const ResultColumn* c : result_columns(report)) {
        ++number;
        if (name == c->name)
            return number;
    }
    return 0;
}

std::size_t result_rows(const StudyReport& report)
{
    if (report.study->export_info->kind == ResultKind::limit_state)
        return 0;
    return report.sampled ? report.curve.size() : report.reliability.size();
}

}  // namespace dur::host
