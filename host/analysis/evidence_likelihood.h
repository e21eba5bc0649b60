// The likelihood of a study's evidence for one set of inputs: the export
// (or the depth export of the same model) evaluated once at each distinct
// inspection age, and each item's likelihood summed in the evidence's
// order. Weighting the prior samples and sampling the posterior both read
// it.
#ifndef HOST_ANALYSIS_EVIDENCE_LIKELIHOOD_H
#define HOST_ANALYSIS_EVIDENCE_LIKELIHOOD_H

#include <cstdint>
#include <vector>

#include "plugins/model_fn.h"
#include "plugins/propagated_model.h"
#include "study/study_file.h"

namespace dur::host {

class EvidenceLikelihood {
public:
    // `f` is the study's export; `depth` the depth export of the same model
    // (study.depth_export bound), needed when the evidence holds depths;
    // `stages` the study's propagation, needed when it has one (its
    // initiation time, penetration and cracking are then read from it).
    EvidenceLikelihood(const Study& study, const ModelFn& f, const ModelFn& depth,
                       const PropagatedModel* stages = nullptr);

    // What one thread needs besides: the vectors each call is given.
    struct Scratch {
        std::vector<double> v;
        std::vector<double> depths;       // per distinct age of a measured value
        std::vector<char> initiated;      // per distinct age of a state
        std::vector<char> cracked;
        std::vector<double> penetrations;
    };
    Scratch scratch() const;

    // log P(evidence | inputs), up to the constant that each item leaves
    // out (the same for every set of inputs); -inf where the evidence rules
    // the inputs out or a call gives NaN. `inputs` is the whole input
    // vector, deterministic inputs filled in.
    double operator()(const std::vector<double>& inputs, Scratch& s) const;

    // Plug-in calls per evaluation.
    std::uint64_t calls() const { return calls_; }

    // The sum of the constants the items leave out: added to a log
    // marginal likelihood, it gives the full one.
    double left_out() const { return left_out_; }

private:
    const Study& study_;
    ModelFn f_;
    ModelFn depth_;
    const PropagatedModel* stages_;
    // The distinct ages, ascending, of each kind of comparison.
    std::vector<double> depth_ages_;
    std::vector<double> state_ages_;
    std::vector<double> crack_ages_;
    std::vector<double> loss_ages_;
    std::vector<std::size_t> age_slot_;  // per item: its age among the distinct ones
    std::uint64_t calls_ = 0;
    double left_out_ = 0.0;
};

}  // namespace dur::host

#endif
