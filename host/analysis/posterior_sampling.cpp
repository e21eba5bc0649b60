/*
 * Carries particles from the prior to the posterior by raising the likelihood's exponent from 0 to
 * 1 in stages. Each stage chooses its step from the particles' weights, adds its factor to the
 * log-evidence, resamples, and then moves the particles by Metropolis steps. Points and
 * log-likelihoods are kept together, so that a stage can weigh the particles without evaluating
 * them again. The final particles, mapped to input values, are then run through the model to count
 * failures at each time. Streams are numbered by stage and particle, so the draws do not depend on
 * how threads share the work.
 */
#include "analysis/posterior_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/reliability_analysis.h"
#include "platform/parallel.h"
#include "plugins/failure_rule.h"
#include "probability/cholesky.h"
#include "probability/normal.h"
#include "probability/random_stream.h"
#include "probability/standard_space.h"

namespace dur::host {
namespace {


// The share of the particles with a finite likelihood that each stage
// keeps effective.
constexpr double kept_effective = 0.5;
// Bisection of the exponent's step: far below any difference that matters.
constexpr int exponent_bisections = 60;
// The acceptance the proposal's scale is adapted towards (Gelman, Roberts
// and Gilks 1996: 0.234 is optimal for a random walk in many dimensions).
constexpr double target_acceptance = 0.25;

// Streams of their own, apart from the inputs' (numbered from 0).
constexpr std::uint64_t prior_streams = 0x5053000000000000ull;
constexpr std::uint64_t move_streams = 0x504D000000000000ull;
constexpr std::uint64_t resample_streams = 0x5052000000000000ull;

// The stage sits above the low 32 bits, so particles numbered below 2^32 never run into the next
// stage's streams.
std::uint64_t stream_of(std::uint64_t base, std::size_t stage, std::size_t particle)
{
    return base + (static_cast<std::uint64_t>(stage) << 32) + particle;
}

// The weights of the likelihoods raised to `step`, relative to the
// largest; their effective number (Kish).
double effective_share(const std::vector<double>& ll, double largest, double step, std::vector<double>& w)
{
    double sum = 0.0, squares = 0.0;
    for (std::size_t i = 0; i < ll.size(); ++i) {
        // Measured from the largest, the exponent is at most 0: exp cannot overflow and the best
        // particle weighs 1. Minus infinity is set apart because a step of 0 times it would be
        // NaN.
        w[i] = ll[i] == minus_infinity ? 0.0 : std::exp(step * (ll[i] - largest));
        sum += w[i];
        squares += w[i] * w[i];
    }
    // Equal weights give their full number, and one dominant weight gives about 1. Weights 1, 1
    // and 0.5 give 2.5² / 2.25, or about 2.8.
    return squares > 0.0 ? sum * sum / squares : 0.0;
}

// Systematic resampling: one uniform, N evenly spaced points through the
// cumulative weights.
std::vector<std::size_t> resampled(const std::vector<double>& w, RandomStream& stream)
{
    const std::size_t n = w.size();
    double total = 0.0;
    for (double x : w)
        total += x;
    std::vector<std::size_t> chosen(n);
    const double spacing = total / static_cast<double>(n);
    // With weights 0.5, 0, 1.5, 0 and a draw of 0.5, the spacing is 0.5 and the points are 0.25,
    // 0.75, 1.25 and 1.75, which choose 0, 2, 2, 2. The particle of zero weight is passed over.
    double point = stream.open_unit() * spacing;
    double cumulative = w[0];
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The bound on k keeps the last point inside the array if rounding leaves the cumulative
        // sum just short of it.
        while (cumulative < point && k + 1 < n)
            cumulative += w[++k];
        chosen[i] = k;
        point += spacing;
    }
    return chosen;
}

// The particles' covariance in the standard space, about their mean.
Matrix covariance_of(const std::vector<double>& u, std::size_t n, std::size_t d)
{
    std::vector<double> mean(d, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < d; ++j)
            mean[j] += u[i * d + j];
    for (double& m : mean)
        m /= static_cast<double>(n);
    Matrix c(d, std::vector<double>(d, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t a = 0; a < d; ++a)
            for (std::size_t b = 0; b <= a; ++b)
                c[a][b] += (u[i * d + a] - mean[a]) * (u[i * d + b] - mean[b]);
    for (std::size_t a = 0; a < d; ++a)
        for (std::size_t b = 0; b <= a; ++b) {
            // Only the lower triangle was summed; the upper one is mirrored from it here.
            c[a][b] /= static_cast<double>(n);
            c[b][a] = c[a][b];
        }
    return c;
}

// A lower factor of the proposal's covariance; where the particles have
// collapsed onto a lower-dimensional set, a little of the identity is added
// so that they can spread again.
Matrix proposal_factor(Matrix c)
{
    Matrix l;
    // The additions pile up in c, which is a copy: after 1e-10 and then 1e-9 the diagonal has
    // grown by 1.1e-9. Growing tenfold keeps the number of attempts small.
    for (double jitter = 0.0; !cholesky(c, l); jitter = jitter == 0.0 ? 1e-10 : jitter * 10.0)
        for (std::size_t a = 0; a < c.size(); ++a)
            c[a][a] += jitter;
    return l;
}

// The particle population: points in the standard space, each with the log-likelihood of its
// inputs. The parallel methods write only the slots of their own particles, so they need no locks.
class Particles {
public:
    Particles(const Study& study, const EvidenceLikelihood& likelihood, std::size_t n, unsigned threads)
        : study_(study), likelihood_(likelihood), space_(marginals_of(study), study.copula), n_(n),
          d_(study.random.size()), threads_(std::max(1u, threads)), u_(n * d_), ll_(n)
    {
    }

    std::size_t count() const { return n_; }
    std::size_t inputs() const { return d_; }
    const std::vector<double>& log_likelihoods() const { return ll_; }

    // The whole input vector at the point u.
    void inputs_at(const double* u, std::vector<double>& sample, std::vector<double>& point) const
    {
        // The point is mapped to input values, which then overwrite the random inputs' places in a
        // new copy of the fixed vector. Positions count from 1, hence the subtraction.
        point.assign(u, u + d_);
        const std::vector<double> x = space_.to_inputs(point);
        sample = study_.fixed;
        for (std::size_t j = 0; j < d_; ++j)
            sample[static_cast<std::size_t>(study_.random[j].row.position - 1)] = x[j];
    }

    // Draws independent standard normals; the mapping in inputs_at gives them the study's
    // marginals and copula. This must run before any stage, since it sets the first
    // log-likelihoods.
    void draw_prior(Progress& progress)
    {
        parallel_blocks(n_, threads_, [&](unsigned, std::size_t begin, std::size_t end) {
            EvidenceLikelihood::Scratch scratch = likelihood_.scratch();
            std::vector<double> sample, point;
            for (std::size_t i = begin; i < end; ++i) {
                RandomStream stream(study_.seed, stream_of(prior_streams, 0, i));
                for (std::size_t j = 0; j < d_; ++j)
                    u_[i * d_ + j] = standard_normal(stream);
                inputs_at(&u_[i * d_], sample, point);
                ll_[i] = likelihood_(sample, scratch);
                progress.advance(1);
            }
        });
        calls_ += n_ * likelihood_.calls();
    }

    // Copies into new arrays because a source slot may be overwritten before it is read: with 0,
    // 0, 1 chosen, slot 1 would already hold particle 0 when slot 2 needs it.
    void resample(const std::vector<std::size_t>& chosen)
    {
        std::vector<double> u(n_ * d_), ll(n_);
        for (std::size_t i = 0; i < n_; ++i) {
            std::copy_n(&u_[chosen[i] * d_], d_, &u[i * d_]);
            ll[i] = ll_[chosen[i]];
        }
        u_.swap(u);
        ll_.swap(ll);
    }

    // Metropolis-Hastings moves of every particle at the exponent; the
    // share of the proposals accepted.
    double move(std::size_t stage, double exponent, double scale, Progress& progress)
    {
        // The proposal takes its shape from the resampled particles, so resample must come first.
        // It is fixed before the blocks start, as they change the points it is computed from.
        const Matrix l = proposal_factor(covariance_of(u_, n_, d_));
        std::vector<std::uint32_t> accepted(n_, 0);
        parallel_blocks(n_, threads_, [&](unsigned, std::size_t begin, std::size_t end) {
            EvidenceLikelihood::Scratch scratch = likelihood_.scratch();
            std::vector<double> sample, point, z(d_), proposal(d_);
            for (std::size_t i = begin; i < end; ++i) {
                RandomStream stream(study_.seed, stream_of(move_streams, stage, i));
                double* u = &u_[i * d_];
                for (int step = 0; step < metropolis_steps; ++step) {
                    for (std::size_t j = 0; j < d_; ++j)
                        z[j] = standard_normal(stream);
                    double prior_ratio = 0.0;
                    for (std::size_t a = 0; a < d_; ++a) {
                        double shift = 0.0;
                        for (std::size_t b = 0; b <= a; ++b)
                            shift += l[a][b] * z[b];
                        proposal[a] = u[a] + scale * shift;
                        // Sums the log-ratio of the standard normal densities. Going from 1 to 2
                        // in one coordinate adds 0.5 × (1 - 4) = -1.5.
                        prior_ratio += 0.5 * (u[a] * u[a] - proposal[a] * proposal[a]);
                    }
                    inputs_at(proposal.data(), sample, point);
                    const double ll = likelihood_(sample, scratch);
                    // The random walk is symmetric, so the proposal's own density cancels. The
                    // prior counts in full and only the likelihood is tempered.
                    const double log_ratio =
                        ll == minus_infinity ? minus_infinity : prior_ratio + exponent * (ll - ll_[i]);
                    // No logarithm is below minus infinity, so a proposal the evidence rules out
                    // is always refused; a NaN ratio is refused too. On acceptance the point and
                    // its log-likelihood change together.
                    if (std::log(stream.open_unit()) < log_ratio) {
                        std::copy(proposal.begin(), proposal.end(), u);
                        ll_[i] = ll;
                        ++accepted[i];
                    }
                }
                progress.advance(1);
            }
        });
        calls_ += n_ * static_cast<std::uint64_t>(metropolis_steps) * likelihood_.calls();
        std::uint64_t total = 0;
        for (std::uint32_t a : accepted)
            total += a;
        return static_cast<double>(total) / (static_cast<double>(n_) * metropolis_steps);
    }

    // The inputs' values at every particle, particle by particle.
    std::vector<double> values() const
    {
        // Laid out like the points, with input j of particle i at i * d_ + j, which is how
        // posterior_failures reads it.
        std::vector<double> x(n_ * d_);
        std::vector<double> point;
        for (std::size_t i = 0; i < n_; ++i) {
            point.assign(&u_[i * d_], &u_[i * d_] + d_);
            const std::vector<double> xi = space_.to_inputs(point);
            std::copy(xi.begin(), xi.end(), &x[i * d_]);
        }
        return x;
    }

    std::uint64_t calls() const { return calls_; }

private:
    const Study& study_;
    const EvidenceLikelihood& likelihood_;
    StandardSpace space_;
    std::size_t n_;
    // Must stay declared before u_, whose size is computed from it: members are initialised in
    // order of declaration.
    std::size_t d_;
    unsigned threads_;
    std::vector<double> u_;   // particle i's point at i * d_
    std::vector<double> ll_;  // its log-likelihood
    std::uint64_t calls_ = 0;
};

}  // namespace

// At least 50, or one in 200 for larger runs: 100 for 20,000 particles. Below 50 particles the
// bound is n itself, so each must be distinct.
std::size_t min_distinct_particles(std::size_t n) { return std::min<std::size_t>(n, std::max<std::size_t>(50, n / 200)); }

PosteriorSample sample_posterior(const Study& study, const EvidenceLikelihood& likelihood, std::size_t n,
                                 unsigned threads, Progress& progress)
{
    Particles p(study, likelihood, n, threads);
    PosteriorSample result;
    result.particles = n;
    result.inputs = p.inputs();
    progress.phase("sampling the posterior: the prior", n);
    p.draw_prior(progress);

    std::vector<double> w(n);
    double exponent = 0.0;
    // The usual scaling of a random walk by dimension: 1.19 for four inputs. The maximum avoids a
    // division by zero when no input is random.
    double scale = 2.38 / std::sqrt(static_cast<double>(std::max<std::size_t>(1, p.inputs())));
    for (std::size_t stage = 1; exponent < 1.0 && stage <= max_tempering_stages; ++stage) {
        const std::vector<double>& ll = p.log_likelihoods();
        double largest = minus_infinity;
        std::size_t finite = 0;
        for (double x : ll)
            if (x != minus_infinity) {
                largest = std::max(largest, x);
                ++finite;
            }
        if (finite == 0) {
            // Returns before the values are filled in, so a caller must not expect particles here.
            result.calls = p.calls();
            result.log_evidence = minus_infinity;  // the evidence rules out every particle
            return result;
        }
        // The largest step that keeps half the particles effective.
        const double wanted = kept_effective * static_cast<double>(finite);
        // Tries the whole remaining distance first, so an uninformative likelihood is done in one
        // stage.
        double step = 1.0 - exponent;
        if (effective_share(ll, largest, step, w) < wanted) {
            double low = 0.0, high = step;
            // The effective number falls as the step grows. At step 0 every finite particle weighs
            // 1, so low starts out meeting the requirement and high failing it.
            for (int k = 0; k < exponent_bisections; ++k) {
                const double middle = 0.5 * (low + high);
                (effective_share(ll, largest, middle, w) >= wanted ? low : high) = middle;
            }
            // Takes the side known to meet the requirement. If no trial did, high is used instead,
            // as a step of 0 would leave the exponent where it was.
            step = low > 0.0 ? low : high;
        }
        // The search left the weights of its last trial in w, so they are computed again for the
        // step chosen.
        effective_share(ll, largest, step, w);
        exponent = exponent + step >= 1.0 ? 1.0 : exponent + step;
        double sum = 0.0;
        for (double x : w)
            sum += x;
        // The mean of the likelihoods raised to the step, with the largest put back. For
        // log-likelihoods -2 and -4 and a step of 0.5, the weights are 1 and 0.368, giving
        // log(0.684) - 1 = -1.38.
        result.log_evidence += std::log(sum / static_cast<double>(n)) + step * largest;

        RandomStream stream(study.seed, stream_of(resample_streams, stage, 0));
        const std::vector<std::size_t> chosen = resampled(w, stream);
        // Systematic resampling chooses in order: each change is one more.
        std::size_t distinct = 1;
        for (std::size_t i = 1; i < chosen.size(); ++i)
            distinct += chosen[i] != chosen[i - 1] ? 1 : 0;
        // Stops before resampling, so the particles of the previous stage are kept although the
        // exponent has already moved on.
        if (distinct < min_distinct_particles(n)) {
            result.degenerate_at = distinct;
            break;
        }
        p.resample(chosen);
        progress.phase("sampling the posterior: stage " + std::to_string(stage), n);
        const double acceptance = p.move(stage, exponent, scale, progress);
        result.stages.push_back({exponent, acceptance, scale});
        // Towards a quarter accepted: a wider step where more are, a
        // narrower where fewer.
        scale *= std::exp(acceptance - target_acceptance);
    }
    // Both tests are needed: the last stage may set the exponent to 1 and then break off for too
    // few distinct particles.
    result.finished = exponent >= 1.0 && result.degenerate_at == 0;
    // Unfinished, the stages' product is the evidence of a tempered
    // likelihood, not of the evidence.
    result.log_evidence = result.finished ? result.log_evidence + likelihood.left_out()
                                          : std::numeric_limits<double>::quiet_NaN();
    result.values = p.values();
    result.calls = p.calls();
    return result;
}

// Runs the model on each particle and counts, for each time, those that failed and those that gave
// a result. States are stored first and summed on one thread afterwards, so the counts need no
// locking.
PosteriorFailures posterior_failures(const Study& study, const ModelFn& f, const PosteriorSample& posterior,
                                     const std::vector<double>& times, unsigned threads)
{
    const ExportInfo& info = *study.export_info;
    const std::size_t n = posterior.particles, d = posterior.inputs, m = times.size();
    // Per particle and time: 1 failed, 0 survived, -1 no result.
    std::vector<signed char> state(n * m);
    parallel_blocks(n, std::max(1u, threads), [&](unsigned, std::size_t begin, std::size_t end) {
        std::vector<double> sample, v;
        for (std::size_t i = begin; i < end; ++i) {
            sample = study.fixed;
            for (std::size_t j = 0; j < d; ++j)
                sample[static_cast<std::size_t>(study.random[j].row.position - 1)] = posterior.values[i * d + j];
            // A depth depends on the time and is evaluated at every one. Any other result is
            // evaluated once and then compared with each time.
            if (info.kind == ResultKind::depth) {
                const double cover = sample[static_cast<std::size_t>(info.cover_position - 1)];
                for (std::size_t k = 0; k < m; ++k) {
                    // A fresh vector per call: the carbonation plug-ins
                    // write into theirs.
                    v = sample;
                    v[static_cast<std::size_t>(info.time_position - 1)] = times[k];
                    const double x = f(0, v.data());
                    state[i * m + k] = std::isnan(x) ? -1 : has_failed(info.kind, x, times[k], cover) ? 1 : 0;
                }
            } else {
                v = sample;
                const double x = f(0, v.data());
                for (std::size_t k = 0; k < m; ++k)
                    state[i * m + k] = std::isnan(x) ? -1 : has_failed(info.kind, x, times[k], 0.0) ? 1 : 0;
            }
        }
    });
    PosteriorFailures counts;
    counts.failures.assign(m, 0.0);
    counts.valid.assign(m, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < m; ++k) {
            const signed char s = state[i * m + k];
            // A particle without a result enters neither count: states 1, 0 and -1 give two valid
            // and one failure.
            counts.valid[k] += s >= 0 ? 1.0 : 0.0;
            counts.failures[k] += s > 0 ? 1.0 : 0.0;
        }
    // For 1000 particles and 50 times this is 50,000 calls for a depth and 1000 otherwise.
    counts.calls = n * (info.kind == ResultKind::depth ? m : 1);
    return counts;
}

}  // namespace dur::host
