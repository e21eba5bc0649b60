// A study's model when it carries a [propagation]: the initiation model,
// then the penetration of corrosion up to the study's limit. Its result is
// the time to the limit, so every analysis of an initiation time runs on
// it unchanged; evidence of what follows depassivation reads the
// penetration and the cracking time besides.
#ifndef HOST_PLUGINS_PROPAGATED_MODEL_H
#define HOST_PLUGINS_PROPAGATED_MODEL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugins/catalogue.h"
#include "plugins/model_fn.h"
#include "plugins/propagation.h"

namespace dur::host {

// What a study's [propagation] table says, and the layout it gives the
// study: the initiation model's inputs first, at their own positions, then
// the stage's. It lives at one address (info points into rows).
struct Propagation {
    const LimitKind* limit = nullptr;
    RateModel rate = RateModel::constant;
    const ExportInfo* initiation = nullptr;
    std::size_t head = 0;  // the initiation model's inputs: the first positions
    // Per stage input: its 1-based position in the study's vector, 0 where
    // the fallback stands (for p0: the cracking penetration from the cover).
    std::array<int, stage_input_count> position{};
    // The inputs the model reads, checked before it computes.
    std::array<bool, stage_input_count> reads{};
    int cover_position = 0;  // what p0 is computed from, when not given
    double cover_to_mm = 1.0;
    // An own model of the penetration: per input of it, its position in the
    // study's vector, 0 for the time since initiation.
    std::shared_ptr<const OwnExport> rate_model;
    std::vector<int> rate_positions;
    int rate_line = 0;
    std::vector<InputRow> rows;
    ExportInfo info{};
};

class PropagatedModel {
public:
    // `initiation` is the study's export bound; `rate_model` the own model
    // of the penetration, when the study has one.
    PropagatedModel(std::shared_ptr<const Propagation> propagation, ModelFn initiation, ModelFn rate_model = {});

    // One set of inputs: the stage's values, read before the initiation
    // model is called (the carbonation plug-ins write into their vector).
    struct State {
        double ti = 0.0;
        StageValues x{};
        double p0 = 0.0;  // the penetration that cracks the cover
        bool admissible = true;
        std::vector<double> rate_inputs;  // an own model's vector
    };
    State state(double* v) const;

    // The time to the study's limit: NaN where an input is inadmissible or
    // the initiation model gives none, +inf where it is never reached.
    double operator()(std::int32_t unused, double* v) const;

    // The penetration at time t (µm), 0 before the initiation time.
    double penetration_at(State& s, double t) const;
    // When the cover cracks: the initiation time plus the years to p0.
    double cracking_time(State& s) const;

    const Propagation& propagation() const { return *p_; }

private:
    double years_to(State& s, double p) const;
    double own_penetration(State& s, double years) const;

    std::shared_ptr<const Propagation> p_;
    ModelFn initiation_;
    ModelFn rate_model_;
};

// The study's model as the analyses call it.
ModelFn propagated_fn(std::shared_ptr<const PropagatedModel> model);

}  // namespace dur::host

#endif
