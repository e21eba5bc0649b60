#include "analysis/member_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/host_error.h"
#include "platform/parallel.h"
#include "plugins/failure_rule.h"
#include "probability/cholesky.h"
#include "probability/normal.h"
#include "probability/standard_space.h"

namespace dur::host {
namespace {

// The member's streams, one per realisation and random input, apart from
// every other stream of a study. An input draws from the stream of its
// name (Study::stream_of), so that alternatives compared on common random
// numbers share its draws whatever else they hold.
constexpr std::uint64_t member_streams = 0x4D45000000000000ull;
constexpr int realisation_bits = 40;

RandomStream member_stream(const Study& study, std::size_t input, std::size_t realisation)
{
    return RandomStream(study.seed, member_streams + (study.stream_of(input) << realisation_bits) + realisation);
}

// The copula of the random inputs with those drawn once per member first
// and the fields after, as the factor that makes their normal scores:
// z = L w, w the independent standard normals of the inputs drawn once and
// the independent standard fields. With the fields last, an input drawn
// once is a combination of draws made once; a field's score at a cell
// combines those with the fields' values at that cell. Each cell then has
// exactly the study's copula, and two fields correlated in the study are
// correlated as much at one cell and less with distance.
struct MemberCopula {
    std::vector<std::size_t> order;  // indices into Study::random: scalars, then fields
    std::size_t scalars = 0;
    Matrix factor;
};

MemberCopula member_copula(const Study& study)
{
    const Member& member = *study.member;
    MemberCopula c;
    for (std::size_t i = 0; i < study.random.size(); ++i)
        if (!member.is_field(i))
            c.order.push_back(i);
    c.scalars = c.order.size();
    c.order.insert(c.order.end(), member.fields.begin(), member.fields.end());
    Matrix permuted(c.order.size(), std::vector<double>(c.order.size()));
    for (std::size_t a = 0; a < c.order.size(); ++a)
        for (std::size_t b = 0; b < c.order.size(); ++b)
            permuted[a][b] = study.copula[c.order[a]][c.order[b]];
    // The study's copula is positive definite (the reader checked it), and
    // so is any reordering of it.
    if (!cholesky(permuted, c.factor))
        throw std::logic_error("the member's copula is not positive definite");
    return c;
}

// One thread's realisations.
class MemberWorker {
public:
    MemberWorker(const Study& study, const MemberCopula& copula, const FieldSampler& fields, const ModelFn& f,
                 const std::vector<double>& times, MemberSimulation& out)
        : study_(study), copula_(copula), f_(f), times_(times), out_(out), drawer_(fields.drawer()),
          cells_(study.member->covariance.grid.cells()), n_fields_(copula.order.size() - copula.scalars),
          w_fields_(n_fields_ * cells_), v_(study.fixed), at_time_(times.size() + 1)
    {
    }

    void run(std::size_t r)
    {
        const std::size_t n = copula_.order.size();
        const std::size_t scalars = copula_.scalars;
        std::vector<double> w_scalars(scalars);
        for (std::size_t a = 0; a < scalars; ++a) {
            RandomStream stream = member_stream(study_, copula_.order[a], r);
            w_scalars[a] = standard_normal(stream);
        }
        for (std::size_t k = 0; k < n_fields_; ++k) {
            RandomStream stream = member_stream(study_, copula_.order[scalars + k], r);
            drawer_->draw(stream, 1, &w_fields_[k * cells_]);
        }
        // The inputs drawn once.
        for (std::size_t a = 0; a < scalars; ++a) {
            double z = 0.0;
            for (std::size_t b = 0; b <= a; ++b)
                z += copula_.factor[a][b] * w_scalars[b];
            set(a, z);
        }
        std::uint32_t* failed = &out_.failed[r * times_.size()];
        std::uint32_t* valid = &out_.valid[r * times_.size()];
        const ExportInfo& info = *study_.export_info;
        std::fill(at_time_.begin(), at_time_.end(), 0u);
        std::uint32_t with_result = 0;
        for (std::size_t cell = 0; cell < cells_; ++cell) {
            for (std::size_t a = scalars; a < n; ++a) {
                double z = 0.0;
                for (std::size_t b = 0; b < scalars; ++b)
                    z += copula_.factor[a][b] * w_scalars[b];
                for (std::size_t b = scalars; b <= a; ++b)
                    z += copula_.factor[a][b] * w_fields_[(b - scalars) * cells_ + cell];
                set(a, z);
            }
            if (info.kind == ResultKind::depth) {
                depth_cell(r, cell, failed, valid);
                continue;
            }
            const double x = f_(0, v_.data());
            if (r == 0)
                out_.map[cell] = x;
            if (std::isnan(x))
                continue;
            ++with_result;
            // The first time at which the cell has failed (once failed, it
            // stays so); the counts by each time are then the running sum.
            const std::size_t first = static_cast<std::size_t>(
                std::partition_point(times_.begin(), times_.end(),
                                     [&](double t) { return !has_failed(info.kind, x, t, 0.0); }) -
                times_.begin());
            ++at_time_[first];
        }
        if (info.kind == ResultKind::depth)
            return;
        std::uint32_t running = 0;
        for (std::size_t k = 0; k < times_.size(); ++k) {
            running += at_time_[k];
            failed[k] = running;
            valid[k] = with_result;
        }
    }

private:
    // Input `a` of the copula's order at the normal score z.
    void set(std::size_t a, double z)
    {
        const RandomInput& input = study_.random[copula_.order[a]];
        v_[static_cast<std::size_t>(input.row.position - 1)] = input_at(input.distribution, z);
    }

    void depth_cell(std::size_t r, std::size_t cell, std::uint32_t* failed, std::uint32_t* valid)
    {
        const ExportInfo& info = *study_.export_info;
        const std::size_t time = static_cast<std::size_t>(info.time_position - 1);
        const double cover = v_[static_cast<std::size_t>(info.cover_position - 1)];
        double first = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t k = 0; k < times_.size(); ++k) {
            v_[time] = times_[k];
            const double x = f_(0, v_.data());
            if (std::isnan(x))
                continue;
            ++valid[k];
            if (has_failed(info.kind, x, times_[k], cover)) {
                ++failed[k];
                if (std::isnan(first))
                    first = times_[k];
            }
        }
        if (r == 0)
            out_.map[cell] = first;
    }

    const Study& study_;
    const MemberCopula& copula_;
    ModelFn f_;
    const std::vector<double>& times_;
    MemberSimulation& out_;
    std::unique_ptr<FieldDrawer> drawer_;
    std::size_t cells_;
    std::size_t n_fields_;
    std::vector<double> w_fields_;
    std::vector<double> v_;
    std::vector<std::uint32_t> at_time_;
};

}  // namespace

std::unique_ptr<FieldSampler> member_field_sampler(const Study& study)
{
    const Member& member = *study.member;
    try {
        return make_field_sampler(member.covariance, member.method);
    } catch (const std::invalid_argument& e) {
        const FieldGrid& g = member.covariance.grid;
        throw InputError(study.file + ":" + std::to_string(member.line) + ": the member's " +
                         std::to_string(g.columns) + " x " + std::to_string(g.rows) + " cells cannot be drawn " +
                         (member.method ? std::string("by ") + field_method_name(*member.method) : "exactly") +
                         ": " + e.what());
    }
}

MemberSimulation simulate_member(const Study& study, const FieldSampler& fields, const ModelFn& f,
                                 const std::vector<double>& times, unsigned threads, Progress& progress)
{
    const Member& member = *study.member;
    const std::size_t cells = member.covariance.grid.cells();
    MemberSimulation sim;
    sim.realisations = member.realisations;
    sim.times = times.size();
    sim.failed.assign(sim.realisations * sim.times, 0);
    sim.valid.assign(sim.realisations * sim.times, 0);
    sim.map.assign(cells, std::numeric_limits<double>::quiet_NaN());
    const bool depth = study.export_info->kind == ResultKind::depth;
    const std::uint64_t calls_each = static_cast<std::uint64_t>(cells) * (depth ? times.size() : 1);
    sim.calls = calls_each * sim.realisations;
    progress.phase("realising the member", sim.calls);
    const MemberCopula copula = member_copula(study);
    // Each realisation has its own stream and its own slots: the results
    // do not depend on how the realisations are shared out.
    parallel_blocks(sim.realisations, std::max(1u, threads), [&](unsigned, std::size_t begin, std::size_t end) {
        MemberWorker worker(study, copula, fields, f, times, sim);
        for (std::size_t r = begin; r < end; ++r) {
            worker.run(r);
            progress.advance(calls_each);
        }
    });
    return sim;
}

}  // namespace dur::host
