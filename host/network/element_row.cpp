/*
 * Reads an element's summary.json back into the figures of its table row. The prior curve is
 * parsed first; it is then either replaced by the updated curve, with its own figures kept
 * alongside, or used itself. Today's and end-of-life values are interpolated on the chosen curve,
 * which is also handed to the caller. Missing keys and wrong types surface as JSON exceptions and
 * are turned into one RunError at the end.
 */
#include "network/element_row.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/host_error.h"
#include "probability/normal.h"

namespace dur::host {
namespace {

using SummaryJson = nlohmann::json;

// Needs ascending times and at least one point, with t and v of equal length. Times outside the
// grid take the nearest end value. With t = {10, 20} and v = {0.1, 0.3}, at = 15 finds k = 1 and
// share 0.5, which gives 0.2.
double interpolate(const std::vector<double>& t, const std::vector<double>& v, double at)
{
    const auto upper = std::lower_bound(t.begin(), t.end(), at);
    if (upper == t.end())
        return v.back();
    const std::size_t k = static_cast<std::size_t>(upper - t.begin());
    // An exact hit returns its own value without blending, so a NaN at the point before does not
    // spread to it; k = 0 has no point before.
    if (k == 0 || *upper == at)
        return v[k];
    const double share = (at - t[k - 1]) / (t[k] - t[k - 1]);
    return v[k - 1] + share * (v[k] - v[k - 1]);
}

// A JSON null, or anything else that is not a number, becomes an empty optional.
std::optional<double> number_or_none(const SummaryJson& j)
{
    return j.is_number() ? std::optional<double>(j.get<double>()) : std::nullopt;
}

ElementCurve curve_of(const SummaryJson& points)
{
    ElementCurve c;
    for (const SummaryJson& p : points) {
        // A Pf that is not a number is stored as NaN rather than skipped, so that t and pf keep
        // matching indices.
        c.t.push_back(p.at("t_years").get<double>());
        c.pf.push_back(p.at("Pf").is_number() ? p.at("Pf").get<double>() : std::nan(""));
    }
    return c;
}

}  // namespace

PfAt ElementCurve::at(double time) const
{
    const double p = interpolate(t, pf, time);
    // The index is computed from the interpolated Pf; interpolating beta itself would give another
    // value between grid times.
    return {p, reliability_index(p)};
}

// The row keeps a pointer to the element, which must therefore outlive it. Whatever curve held
// before is replaced.
ElementRow read_element_row(const std::filesystem::path& folder, const std::filesystem::path& shown,
                            const Element& element, ElementCurve& curve)
{
    const std::filesystem::path file = folder / "summary.json";
    const std::string name = (shown / "summary.json").string();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw RunError("cannot read " + name + ": the element's results are missing");
    ElementRow row;
    row.element = &element;
    try {
        const SummaryJson summary = SummaryJson::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ElementCurve prior = curve_of(summary.at("curve"));
        // interpolate cannot work on an empty grid, so this is refused before any figure is read.
        if (prior.t.empty())
            throw RunError(name + " holds no curve");
        const std::optional<double> prior_crossing = number_or_none(summary.at("first_time_below_target"));
        const SummaryJson* updated = summary.contains("updated") ? &summary.at("updated") : nullptr;
        const double age = element.age;
        const double life = element.service_life;
        // Updated figures count only when the evidence did not collapse the samples; a collapsed
        // update falls back to the prior and carries a warning.
        if (updated != nullptr && !updated->at("collapsed").get<bool>()) {
            row.updated = true;
            row.today_prior = prior.at(age);
            row.end_of_life_prior = prior.at(life);
            row.crossing_prior = prior_crossing;
            curve = curve_of(updated->at("curve"));
            row.crossing = number_or_none(updated->at("first_below_target_years"));
        } else {
            if (updated != nullptr)
                row.warning = updated->value("warning", std::string("the updated values are withheld"));
            // The prior can be moved from because its crossing time was read above and nothing
            // below uses it.
            curve = std::move(prior);
            row.crossing = prior_crossing;
        }
        row.today = curve.at(age);
        row.end_of_life = curve.at(life);
        // A crossing at 30 years for an element aged 45 gives 0, not -15. Without a crossing the
        // residual stays empty, which means not reached on the grid.
        if (row.crossing)
            row.residual = std::max(0.0, *row.crossing - age);
        if (summary.contains("member")) {
            // Borrows the curve type for its two vectors: pf holds the mean extent here, so
            // interpolate is called directly and no beta is derived.
            ElementCurve extent;
            for (const SummaryJson& p : summary.at("member").at("extent")) {
                extent.t.push_back(p.at("t_years").get<double>());
                extent.pf.push_back(p.at("mean").is_number() ? p.at("mean").get<double>() : std::nan(""));
            }
            if (!extent.t.empty()) {
                row.extent_today = interpolate(extent.t, extent.pf, age);
                row.extent_end_of_life = interpolate(extent.t, extent.pf, life);
            }
        }
    } catch (const SummaryJson::exception&) {
        throw RunError(name + " is not an element's summary as durhost writes it; run the element again");
    }
    return row;
}

}  // namespace dur::host
