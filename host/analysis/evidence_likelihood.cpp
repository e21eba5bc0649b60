#include "analysis/evidence_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugins/failure_rule.h"

namespace dur::host {
namespace {


std::vector<double> distinct_ages(const Study& study, bool depths)
{
    std::vector<double> ages;
    for (const Evidence& e : study.evidence)
        if (e.kind->measures_depth == depths)
            ages.push_back(e.age);
    std::sort(ages.begin(), ages.end());
    ages.erase(std::unique(ages.begin(), ages.end()), ages.end());
    return ages;
}

std::size_t index_of(const std::vector<double>& ages, double age)
{
    return static_cast<std::size_t>(std::lower_bound(ages.begin(), ages.end(), age) - ages.begin());
}

}  // namespace

EvidenceLikelihood::EvidenceLikelihood(const Study& study, dur_export_fn f, dur_export_fn depth)
    : study_(study), f_(f), depth_(depth), depth_ages_(distinct_ages(study, true)),
      state_ages_(distinct_ages(study, false))
{
    // Each age is evaluated once per set of inputs, however many items
    // share it; where each item finds its age is looked up once, here.
    age_slot_.resize(study.evidence.size());
    for (std::size_t j = 0; j < study.evidence.size(); ++j) {
        const Evidence& e = study.evidence[j];
        age_slot_[j] = index_of(e.kind->measures_depth ? depth_ages_ : state_ages_, e.age);
        left_out_ += e.kind->left_out;
    }
    const bool depth_model = study.export_info->kind == ResultKind::depth;
    calls_ = depth_ages_.size() + (state_ages_.empty() ? 0 : depth_model ? state_ages_.size() : 1);
}

EvidenceLikelihood::Scratch EvidenceLikelihood::scratch() const
{
    return {std::vector<double>(study_.fixed.size()), std::vector<double>(depth_ages_.size()),
            std::vector<char>(state_ages_.size())};
}

double EvidenceLikelihood::operator()(const std::vector<double>& sample, Scratch& s) const
{
    const ExportInfo& info = *study_.export_info;
    bool nan = false;
    // Each call gets a fresh vector: the carbonation plug-ins write into
    // theirs.
    auto depth_at = [&](dur_export_fn g, const ExportInfo& e, double age) {
        s.v = sample;
        s.v[static_cast<std::size_t>(e.time_position - 1)] = age;
        return g(0, s.v.data());
    };
    for (std::size_t k = 0; k < depth_ages_.size(); ++k) {
        s.depths[k] = depth_at(depth_, *study_.depth_export, depth_ages_[k]);
        nan = nan || std::isnan(s.depths[k]);
    }
    if (!state_ages_.empty()) {
        if (info.kind == ResultKind::depth) {
            const double cover = sample[static_cast<std::size_t>(info.cover_position - 1)];
            for (std::size_t k = 0; k < state_ages_.size(); ++k) {
                const double x = depth_at(f_, info, state_ages_[k]);
                nan = nan || std::isnan(x);
                s.initiated[k] = has_failed(info.kind, x, state_ages_[k], cover);
            }
        } else {
            s.v = sample;
            const double ti = f_(0, s.v.data());
            nan = nan || std::isnan(ti);
            for (std::size_t k = 0; k < state_ages_.size(); ++k)
                s.initiated[k] = has_failed(info.kind, ti, state_ages_[k], 0.0);
        }
    }
    if (nan)
        return minus_infinity;
    double sum = 0.0;
    for (std::size_t j = 0; j < study_.evidence.size(); ++j) {
        const Evidence& e = study_.evidence[j];
        const bool depth_measured = e.kind->measures_depth;
        const double depth_then = depth_measured ? s.depths[age_slot_[j]] : 0.0;
        const bool initiated_then = !depth_measured && s.initiated[age_slot_[j]] != 0;
        sum += e.kind->log_likelihood(e, depth_then, initiated_then);
    }
    return sum;
}

}  // namespace dur::host
