/*
 * Computes the log-likelihood of a study's inspection evidence for one input vector. The
 * constructor groups the evidence by kind into sorted lists of distinct ages and records which
 * slot of its list each item uses. An evaluation then works in two steps: it fills the caller's
 * Scratch with one model outcome per distinct age, and sums the items' log-likelihoods by looking
 * those outcomes up. The object itself is not changed by an evaluation, so threads can share it if
 * each brings its own Scratch.
 */
#include "analysis/evidence_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugins/failure_rule.h"

namespace dur::host {
namespace {

// Sorting comes first because std::unique removes only neighbouring duplicates: 30, 10, 30 becomes
// 10, 30. Ages are merged only when exactly equal.
std::vector<double> distinct_ages(const Study& study, EvidenceOf of)
{
    std::vector<double> ages;
    for (const Evidence& e : study.evidence)
        if (e.kind->of == of)
            ages.push_back(e.age);
    std::sort(ages.begin(), ages.end());
    ages.erase(std::unique(ages.begin(), ages.end()), ages.end());
    return ages;
}

// `age` must be one of `ages`; another value would give the slot of the next larger age, or one
// past the end.
std::size_t index_of(const std::vector<double>& ages, double age)
{
    return static_cast<std::size_t>(std::lower_bound(ages.begin(), ages.end(), age) - ages.begin());
}

}  // namespace

// The study is held by reference and `stages` by pointer, so both must outlive this object. The
// evidence must also keep its order and length, because the age slots are stored by item number.
EvidenceLikelihood::EvidenceLikelihood(const Study& study, const ModelFn& f, const ModelFn& depth,
                                       const PropagatedModel* stages)
    : study_(study), f_(f), depth_(depth), stages_(stages), depth_ages_(distinct_ages(study, EvidenceOf::depth)),
      state_ages_(distinct_ages(study, EvidenceOf::initiation)), crack_ages_(distinct_ages(study, EvidenceOf::cracking)),
      loss_ages_(distinct_ages(study, EvidenceOf::penetration))
{
    // Each age is evaluated once per set of inputs, however many items
    // share it; where each item finds its age is looked up once, here.
    age_slot_.resize(study.evidence.size());
    for (std::size_t j = 0; j < study.evidence.size(); ++j) {
        const Evidence& e = study.evidence[j];
        // The lists chosen here must match the scratch vectors read in the final switch of
        // operator(), or a slot would point into the wrong list.
        const std::vector<double>* ages = &state_ages_;
        switch (e.kind->of) {
        case EvidenceOf::depth: ages = &depth_ages_; break;
        case EvidenceOf::initiation: break;
        case EvidenceOf::cracking: ages = &crack_ages_; break;
        case EvidenceOf::penetration: ages = &loss_ages_; break;
        }
        age_slot_[j] = index_of(*ages, e.age);
        left_out_ += e.kind->left_out;
    }
    const bool depth_model = study.export_info->kind == ResultKind::depth;
    const bool after_initiation = !crack_ages_.empty() || !loss_ages_.empty();
    // Without stages, a depth export needs a call per state age, whereas an initiation time
    // answers them all with one. Two depth ages and three state ages thus cost 2 + 3 = 5 calls or
    // 2 + 1 = 3.
    calls_ = depth_ages_.size() + (state_ages_.empty() && !after_initiation ? 0
                                   : depth_model                         ? state_ages_.size()
                                                                         : 1);
}

// The vectors get their full size here because operator() writes to them by index and never
// resizes the per-age ones.
EvidenceLikelihood::Scratch EvidenceLikelihood::scratch() const
{
    return {std::vector<double>(study_.fixed.size()), std::vector<double>(depth_ages_.size()),
            std::vector<char>(state_ages_.size()), std::vector<char>(crack_ages_.size()),
            std::vector<double>(loss_ages_.size())};
}

double EvidenceLikelihood::operator()(const std::vector<double>& sample, Scratch& s) const
{
    const ExportInfo& info = *study_.export_info;
    bool nan = false;
    // Each call gets a fresh vector: the carbonation plug-ins write into
    // theirs.
    auto depth_at = [&](const ModelFn& g, const ExportInfo& e, double age) {
        // Copied from `sample`, which stays untouched, so what one call writes cannot reach the
        // next.
        s.v = sample;
        s.v[static_cast<std::size_t>(e.time_position - 1)] = age;
        return g(0, s.v.data());
    };
    for (std::size_t k = 0; k < depth_ages_.size(); ++k) {
        // These calls go to the depth export, whose time position comes from its own description
        // and may differ from that of the study's export.
        s.depths[k] = depth_at(depth_, *study_.depth_export, depth_ages_[k]);
        nan = nan || std::isnan(s.depths[k]);
    }
    if (stages_ != nullptr && (!state_ages_.empty() || !crack_ages_.empty() || !loss_ages_.empty())) {
        // One call of the initiation model; what follows is closed form.
        s.v = sample;
        PropagatedModel::State state = stages_->state(s.v.data());
        // An inadmissible state is handled like a NaN, so such inputs end with a likelihood of
        // zero.
        nan = nan || std::isnan(state.ti) || !state.admissible;
        for (std::size_t k = 0; k < state_ages_.size(); ++k)
            s.initiated[k] = has_failed(ResultKind::initiation_time, state.ti, state_ages_[k], 0.0);
        if (!crack_ages_.empty()) {
            const double cracked_at = stages_->cracking_time(state);
            nan = nan || std::isnan(cracked_at);
            // The bound is inclusive: cracking at 25 counts as cracked at an inspection at age 25.
            for (std::size_t k = 0; k < crack_ages_.size(); ++k)
                s.cracked[k] = cracked_at <= crack_ages_[k];
        }
        for (std::size_t k = 0; k < loss_ages_.size(); ++k) {
            s.penetrations[k] = stages_->penetration_at(state, loss_ages_[k]);
            nan = nan || std::isnan(s.penetrations[k]);
        }
    } else if (!state_ages_.empty()) {
        if (info.kind == ResultKind::depth) {
            // Taken from `sample` rather than the scratch vector, which the model may alter.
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
    // Tested before the sum, because a NaN compared with an age or a cover would otherwise pass
    // for an ordinary state.
    if (nan)
        return minus_infinity;
    double sum = 0.0;
    for (std::size_t j = 0; j < study_.evidence.size(); ++j) {
        const Evidence& e = study_.evidence[j];
        const std::size_t slot = age_slot_[j];
        // Measured kinds pass their value and observed states their flag; the other argument is
        // filled with a constant. Adding logs multiplies the likelihoods, so -1.2 and -0.7 give
        // -1.9, and an item at minus infinity rules the inputs out whatever the others say.
        switch (e.kind->of) {
        case EvidenceOf::depth: sum += e.kind->log_likelihood(e, s.depths[slot], false); break;
        case EvidenceOf::initiation: sum += e.kind->log_likelihood(e, 0.0, s.initiated[slot] != 0); break;
        case EvidenceOf::cracking: sum += e.kind->log_likelihood(e, 0.0, s.cracked[slot] != 0); break;
        case EvidenceOf::penetration: sum += e.kind->log_likelihood(e, s.penetrations[slot], false); break;
        }
    }
    return sum;
}

}  // namespace dur::host
