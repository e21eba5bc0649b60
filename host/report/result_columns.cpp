#include "report/result_columns.h"

#include <cmath>

#include "platform/number_text.h"

namespace dur::host {
namespace {

bool always(const StudyReport&) { return true; }
bool sampled(const StudyReport& r) { return r.sampled; }
bool form(const StudyReport& r) { return has_form(r); }
bool sorm(const StudyReport& r) { return has_sorm(r); }
bool updated(const StudyReport& r) { return r.updated.has_value(); }
bool member(const StudyReport& r) { return r.member.has_value(); }
bool subset(const StudyReport& r) { return !r.subset.empty(); }

// The grid's times are every timed result's: the first at hand.
std::optional<double> time_of(const StudyReport& r, std::size_t k)
{
    if (r.sampled)
        return r.curve[k].t;
    if (!r.reliability.empty())
        return r.reliability[k].t;
    if (!r.subset.empty())
        return r.subset[k].t;
    return r.member->curve[k].t;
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

struct FixedColumn {
    const char* name;
    bool (*present)(const StudyReport&);
    std::optional<double> (*value)(const StudyReport&, std::size_t row);
};

const FixedColumn columns[] = {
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
    {"beta_subset", subset,
     [](const StudyReport& r, std::size_t k) {
         const SubsetResult& s = r.subset[k].result;
         return given(s.finished, s.beta);
     }},
    {"extent_mean", member,
     [](const StudyReport& r, std::size_t k) { return given(true, r.member->curve[k].extent.mean); }},
    {"extent_q95", member,
     [](const StudyReport& r, std::size_t k) { return given(true, r.member->curve[k].extent.q95); }},
};

}  // namespace

std::vector<ResultColumn> result_columns(const StudyReport& report)
{
    std::vector<ResultColumn> present;
    for (const FixedColumn& c : columns)
        if (c.present(report))
            present.push_back({c.name, c.value});
    if (member(report)) {
        const std::vector<double>& thresholds = report.study->member->extent_thresholds;
        for (std::size_t j = 0; j < thresholds.size(); ++j)
            present.push_back({extent_exceedance_name(thresholds[j]), [j](const StudyReport& r, std::size_t k) {
                                   return given(true, r.member->curve[k].exceed[j]);
                               }});
    }
    return present;
}

int result_column_number(const StudyReport& report, std::string_view name)
{
    int number = 0;
    for (const ResultColumn& c : result_columns(report)) {
        ++number;
        if (name == c.name)
            return number;
    }
    return 0;
}

std::size_t result_rows(const StudyReport& report)
{
    if (report.study->export_info->kind == ResultKind::limit_state)
        return 0;
    if (report.sampled)
        return report.curve.size();
    if (!report.reliability.empty())
        return report.reliability.size();
    if (!report.subset.empty())
        return report.subset.size();
    return report.member ? report.member->curve.size() : 0;
}

std::string extent_exceedance_name(double threshold) { return "P_extent_gt_" + quoted_number(threshold); }

}  // namespace dur::host
