/*
 * Reads the Sobol and subset simulation settings from the top level of a study file into the
 * study's sobol and subset members. An absent key leaves the default of its settings struct, and
 * the first key that is out of range or belongs to an analysis that is off ends the read with an
 * InputError. The study's analyses, export_info and time grid must be filled in before this runs.
 */
#include "study/analysis_settings_table.h"

#include <cmath>
#include <cstdint>

#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/toml_document.h"
#include "study/study_file.h"

namespace dur::host {
namespace {

class SettingsReader {
public:
    SettingsReader(const toml::table& root, Study& study) : root_(root), study_(study) {}

    void read()
    {
        read_sobol();
        read_subset();
    }

private:
    [[noreturn]] void fail(const toml::node& at, const std::string& what) const
    {
        throw InputError(study_.file + ":" + std::to_string(line_of(at)) + ": " + what);
    }

    // The node of a key, refused where its analysis does not run.
    const toml::node* key(const char* name, bool runs, const char* analysis) const
    {
        // Null means the key is absent and the default stands, so callers test for it before they
        // read a value.
        const toml::node* n = root_.get(name);
        if (n != nullptr && !runs)
            fail(*n, std::string(name) + " is a setting of the analysis \"" + analysis + "\"; add \"" + analysis +
                         "\" to analysis");
        return n;
    }

    std::size_t whole(const toml::node& n, const char* name, std::int64_t least, std::int64_t most) const
    {
        // A node of the wrong type gives no value and fails like one out of range. Each least
        // passed in is positive, so the cast below cannot wrap a negative number.
        const auto v = n.value<std::int64_t>();
        if (!v || *v < least || *v > most)
            fail(n, std::string(name) + " must be a whole number, at least " + std::to_string(least) +
                        " and at most " + std::to_string(most));
        return static_cast<std::size_t>(*v);
    }

    void read_sobol()
    {
        const bool runs = study_.analyses.sobol;
        SobolSettings& s = study_.sobol;
        if (const toml::node* n = key("sobol_samples", runs, "sobol")) {
            s.samples = whole(*n, "sobol_samples", min_analysis_samples, max_analysis_samples);
            s.samples_line = line_of(*n);
        }
        if (const toml::node* n = key("sobol_bootstrap", runs, "sobol"))
            s.bootstrap = whole(*n, "sobol_bootstrap", 10, 100000);
        if (const toml::node* n = key("sobol_estimator", runs, "sobol")) {
            // A value that is not a string leaves name empty and ends in the same message as an
            // unknown estimator.
            const auto name = n->value<std::string>();
            bool known = false;
            for (SobolEstimator e : {SobolEstimator::saltelli, SobolEstimator::jansen, SobolEstimator::martinez})
                if (name && *name == sobol_estimator_name(e)) {
                    s.estimator = e;
                    known = true;
                }
            if (!known)
                fail(*n, "sobol_estimator must be \"saltelli\", \"jansen\" or \"martinez\"");
        }
        if (const toml::node* n = key("sobol_at", runs, "sobol")) {
            // Comes before the grid is used, since a limit_state model has no time to compare.
            if (study_.export_info->kind == ResultKind::limit_state)
                fail(*n, "sobol_at is a time; a limit_state model has none");
            const auto v = n->value<double>();
            const TimeGrid& g = study_.time;
            // Written as a negated range so that NaN, which TOML can spell, fails too. Both ends
            // of the grid are accepted.
            if (!v || !(*v >= g.start && *v <= g.end))
                fail(*n, "sobol_at must be a time of the grid, from " + quoted_number(g.start) + " to " +
                             quoted_number(g.end) + " years");
            s.at = *v;
        }
    }

    void read_subset()
    {
        const bool runs = study_.analyses.subset;
        SubsetSettings& s = study_.subset;
        if (const toml::node* n = key("subset_p0", runs, "subset")) {
            const auto v = n->value<double>();
            if (!v || !(*v > 0.0 && *v <= 0.5))
                fail(*n, "subset_p0 must lie in (0, 0.5], the share of each level that seeds the next");
            s.p0 = *v;
        }
        const toml::node* samples = key("subset_samples", runs, "subset");
        if (samples != nullptr) {
            s.samples = whole(*samples, "subset_samples", min_analysis_samples, max_analysis_samples);
            s.samples_line = line_of(*samples);
        }
        if (const toml::node* n = key("subset_max_levels", runs, "subset"))
            s.max_levels = whole(*n, "subset_max_levels", 1, 100);
        // Each level's seeds start chains of equal length.
        const double seeds = s.p0 * static_cast<double>(s.samples);
        const double chain = 1.0 / s.p0;
        // The tolerances absorb floating-point rounding, relative for seeds because they can reach
        // 50 million. The defaults pass this test, so a failure without subset_samples means that
        // subset_p0 was given and its lookup is not null.
        if (runs && (std::abs(seeds - std::round(seeds)) > 1e-9 * seeds || std::abs(chain - std::round(chain)) > 1e-9))
            fail(samples != nullptr ? *samples : *root_.get("subset_p0"),
                 "subset_samples x subset_p0 (" + quoted_number(seeds) + ") and 1 / subset_p0 (" +
                     quoted_number(chain) + ") must be whole numbers: each level's seeds start chains of equal "
                                            "length");
    }

    const toml::table& root_;
    Study& study_;
};

}  // namespace

const char* sobol_estimator_name(SobolEstimator estimator)
{
    // martinez leaves the switch for the last return, so each path yields a name. read_sobol()
    // matches the study's text against these names.
    switch (estimator) {
    case SobolEstimator::saltelli:
        return "saltelli";
    case SobolEstimator::jansen:
        return "jansen";
    case SobolEstimator::martinez:
        break;
    }
    return "martinez";
}

void read_analysis_settings(const toml::table& root, Study& study) { SettingsReader(root, study).read(); }

}  // namespace dur::host
