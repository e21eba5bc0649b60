// A probabilistic study as the user wrote it in TOML, checked completely:
// a Study that the reader returns can be sampled, evaluated and reported
// without another input error.
#ifndef HOST_STUDY_STUDY_FILE_H
#define HOST_STUDY_STUDY_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/catalogue.h"
#include "plugins/propagated_model.h"
#include "probability/cholesky.h"
#include "probability/distribution.h"
#include "probability/distribution_fit.h"
#include "study/analyses.h"
#include "study/analysis_settings.h"
#include "study/cost_settings.h"
#include "study/evidence.h"
#include "study/member.h"
#include "probability/sampling_method.h"

namespace dur::host {

// An input whose distribution is fitted to a column of a survey's CSV.
struct InputFit {
    std::string file;  // as the study names it, relative to the study
    std::string column;
    bool best = false;  // dist = "best": the kind with the lowest AIC
    std::vector<double> values;
    DistributionFit fit;
    std::vector<DistributionFit> candidates;  // with best: every kind tried, lowest AIC first
};

struct RandomInput {
    InputRow row;
    Distribution distribution;
    int line;  // where the study file gives it
    std::shared_ptr<const InputFit> fit = nullptr;  // none: given by its parameters
};

// A correlation of two random inputs as the file gives it: a rank
// (Spearman) correlation, or a linear (Pearson) one of the variables.
struct Correlation {
    std::size_t first;   // indices into Study::random
    std::size_t second;
    double value;
    bool pearson;
};

// The correlations that sampling imposes: the random inputs they involve, in
// ascending order, and the lower Cholesky factor of the target correlation
// of their normal scores (positive definite: the reader checked it). The
// target is the copula's correlation, so Iman-Conover's samples and FORM
// see one joint distribution.
struct ScoreCorrelation {
    std::vector<std::size_t> inputs;
    Matrix factor;
};

struct TimeGrid {
    double start;
    double end;
    double step;
    std::vector<double> times() const;
};

// A file that a study's reading read besides the study: what it is, and
// the hash of the bytes that were read (FNV-1a, in hex), so that a change
// to it can be told without reading it again.
struct DataFile {
    std::string what;
    std::string fingerprint;
};

// How evidence updates a study: by weighting the prior samples, by
// sampling the posterior, or by weighting while that keeps enough
// effective samples.
enum class UpdatingMethod { automatic, weighting, posterior };

struct Study {
    std::string file;  // as named to the reader
    const ExportInfo* export_info = nullptr;
    std::shared_ptr<const OwnExport> own_export;  // holds export_info for a [model] study
    // The stages after depassivation, to the study's limit: it holds
    // export_info then (the initiation model's layout and the stage's).
    std::shared_ptr<const Propagation> propagation;
    std::size_t samples = 0;
    int samples_line = 0;
    // Where the file gives the method, the seed and the time grid (0: not
    // given), for messages that compare studies.
    int method_line = 0;
    int seed_line = 0;
    int time_line = 0;
    const SamplingMethod* method = &default_sampling_method();
    std::uint64_t seed = 1;
    double target_beta = 1.3;
    TimeGrid time{0.0, 100.0, 1.0};
    std::vector<double> fixed;          // the whole vector, deterministic inputs filled in
    std::vector<int> given_at;          // per position: the line that gives it, 0 for the reference value
    std::vector<RandomInput> random;    // in the order of the layout
    std::vector<Correlation> correlations;
    ScoreCorrelation score_correlation;
    // The inputs' Gaussian copula: the correlation of their normal scores,
    // one row per random input (the identity when none is correlated).
    Matrix copula;
    Analyses analyses;
    SobolSettings sobol;
    SubsetSettings subset;
    double target_cov = 0.0;  // 0: sampling spends every sample
    // What inspections found; the results are also given updated by it.
    std::vector<Evidence> evidence;
    // evidence_sd: the error sd of the rows of an evidence file that give none.
    std::optional<double> evidence_sd;
    UpdatingMethod updating = UpdatingMethod::automatic;
    std::size_t posterior_samples = 0;  // 0: samples, kept between 1 000 and 100 000
    int posterior_samples_line = 0;
    const ExportInfo* depth_export = nullptr;  // what measured depths are compared with
    // A member over which some inputs vary: the extent of corrosion too.
    std::optional<Member> member;
    // Every file besides the study itself that reading it read (a survey
    // CSV, the evidence file).
    std::vector<DataFile> data_files;
    // The random stream of each random input; empty: input j draws from
    // stream j. Alternatives compared on common random numbers set it, so
    // that an input they share by name takes the same draws in each.
    std::vector<std::uint64_t> input_streams;
    // What the alternative costs over its life, and its surface protection.
    std::optional<Costs> costs;
    std::optional<Protection> protection;
    // What the reader let through but the user should be told, each
    // "FILE:LINE: what": a distribution with a tail where no value may
    // lie, whose samples there give no result or are taken at the bound.
    std::vector<std::string> warnings;

    // The random input at a 1-based position of the layout; null for a
    // deterministic one.
    const RandomInput* random_at(int position) const;
    // Its index in `random`.
    std::size_t index_of(const RandomInput& input) const { return static_cast<std::size_t>(&input - random.data()); }
    // The stream random input j draws from: j, or the one its name shares
    // with the other alternatives.
    std::uint64_t stream_of(std::size_t j) const { return input_streams.empty() ? j : input_streams[j]; }
};

// What the study's result is: "initiation time", "time to cracking",
// "depth", "limit state".
const char* result_name(const Study& study);
// What Pf(t) is the probability of, by t: "initiation", "cracking".
const char* failure_name(const Study& study);
// What failure means: "corrosion has started", "the cover has cracked".
const char* failure_reached(const Study& study);

// Fewer posterior particles than this cannot carry a covariance for the
// moves, nor a Pf worth giving: posterior_samples' least, and the default's.
inline constexpr std::size_t min_posterior_particles = 1000;

// A limit state sampled to a target precision: Monte Carlo one call at a
// time, with no sample set to hold.
bool samples_one_at_a_time(const Study& study);

// The most samples a study draws: ranks are kept as 32-bit numbers.
inline constexpr std::int64_t max_study_samples = std::numeric_limits<std::uint32_t>::max();

// A distribution's tail that a study is told of where it lies beyond what
// its input may take (the tail on either side).
inline constexpr double tail_probability = 0.001;

// The largest time grid a study may have.
inline constexpr std::size_t max_time_steps = 100000;

// Checks a study given as text; `name` stands for the file in messages.
// Throws InputError as "NAME:LINE: what was expected".
Study parse_study(std::string_view text, const std::string& name);

// Reads the file, then parse_study. A folder, a missing or unreadable file
// is an InputError naming it.
Study read_study(const std::filesystem::path& file);

}  // namespace dur::host

#endif
