/*
 * Turns the folders of finished elements into the network's own files. Once no element is missing,
 * it reads them one by one: each gives a row for the table and a curve for the yearly count. The
 * rows are then sorted, and the writers take them in that order, with the report last because its
 * text on the plots goes into the results. Each row points at an element inside the inputs, so the
 * inputs must outlive the results.
 */
#include "network/network_collect.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include <nlohmann/json.hpp>

#include "network/element_folder.h"
#include "network/network_report.h"
#include "report/summary_json.h"
#include "platform/csv_fields.h"
#include "platform/atomic_file.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// The elements named when some are missing.
constexpr std::size_t missing_named = 5;

std::string cell(double v) { return format_number(v); }
std::string cell(const std::optional<double>& v) { return v ? format_number(*v) : ""; }

// Earliest to reach the target first; elements that do not reach it on
// the grid last; then the lower beta today, then the id, so that the order
// does not depend on the order of the CSV.
bool reaches_before(const ElementRow& a, const ElementRow& b)
{
    if (a.residual.has_value() != b.residual.has_value())
        return a.residual.has_value();
    // From here both have a value or neither has, so testing a alone is enough before b is read
    // too. An element with 3.5 years left goes before one with 12; equal years fall through to
    // beta.
    if (a.residual && *a.residual != *b.residual)
        return *a.residual < *b.residual;
    if (a.today.beta != b.today.beta)
        return a.today.beta < b.today.beta;
    return a.element->id < b.element->id;
}

void write_network_csv(const std::filesystem::path& out, const NetworkInputs& in, const std::vector<ElementRow>& rows)
{
    // These three choose the optional columns in the header and again in each row. A column added
    // in one place needs the same position in the other, or the cells after it shift under the
    // wrong titles.
    const bool located = in.table.located;
    const bool member = in.base.member.has_value();
    const std::optional<int> year = in.network.year;
    std::ostringstream csv;
    csv << "id" << (located ? ",x,y" : "")
        << ",age,service_life,updated,Pf_today,beta_today,Pf_service_life,beta_service_life,"
           "first_crossing_years,residual_service_life_years"
        << (year ? ",year_reaching_target" : "")
        << ",beta_today_prior,beta_service_life_prior,first_crossing_years_prior"
        << (member ? ",extent_today,extent_service_life" : "") << ",warning\n";
    for (const ElementRow& r : rows) {
        const Element& e = *r.element;
        csv << csv_field(e.id);
        if (located)
            csv << ',' << cell(e.x) << ',' << cell(e.y);
        csv << ',' << cell(e.age) << ',' << cell(e.service_life) << ',' << (r.updated ? "yes" : "no") << ','
            << cell(r.today.pf) << ',' << cell(r.today.beta) << ',' << cell(r.end_of_life.pf) << ','
            << cell(r.end_of_life.beta) << ',' << cell(r.crossing) << ',' << cell(r.residual);
        // The comma is written even without a residual, which keeps the cell in place. With the
        // year 2025 and 12.5 years left it holds 2037.5.
        if (year)
            csv << ',' << (r.residual ? cell(*year + *r.residual) : "");
        csv << ',' << (r.today_prior ? cell(r.today_prior->beta) : "") << ','
            << (r.end_of_life_prior ? cell(r.end_of_life_prior->beta) : "") << ',' << cell(r.crossing_prior);
        if (member)
            csv << ',' << cell(r.extent_today) << ',' << cell(r.extent_end_of_life);
        // A warning is durhost's own text, without commas.
        csv << ',' << csv_field(r.warning) << '\n';
    }
    write_file_atomically(out / "network.csv", csv.str());
}

void write_count_csv(const std::filesystem::path& out, const NetworkInputs& in, const std::vector<CountAtYear>& counts)
{
    const std::optional<int> year = in.network.year;
    std::ostringstream csv;
    csv << "years_from_today" << (year ? ",year" : "")
        << ",past_target,expected_corroding,corroding_low,corroding_high\n";
    for (const CountAtYear& c : counts) {
        csv << cell(c.years);
        // The year 2025 and 3 years from today give 2028.
        if (year)
            csv << ',' << cell(*year + c.years);
        csv << ',' << c.past_target << ',' << cell(c.expected) << ',' << c.low << ',' << c.high << '\n';
    }
    write_file_atomically(out / "count_by_year.csv", csv.str());
}

void write_network_json(const std::filesystem::path& out, const NetworkInputs& in, const NetworkResults& results,
                        const RunIdentity& identity)
{
    Json worst = Json::array();
    // Takes the head of the rows, which are the worst only because they were sorted before; the
    // smaller bound covers a network with fewer rows than worst_shown.
    for (std::size_t k = 0; k < std::min<std::size_t>(worst_shown, results.rows.size()); ++k) {
        const ElementRow& r = results.rows[k];
        worst.push_back({{"id", r.element->id},
                         {"residual_service_life_years", json_number(r.residual)},
                         {"beta_today", json_number(r.today.beta)},
                         {"updated", r.updated}});
    }
    Json counts = Json::array();
    for (const CountAtYear& c : results.counts)
        counts.push_back({{"years_from_today", c.years},
                          {"past_target", c.past_target},
                          {"expected_corroding", json_number(c.expected)},
                          {"corroding_low", c.low},
                          {"corroding_high", c.high}});
    const auto updated = std::count_if(results.rows.begin(), results.rows.end(), [](const ElementRow& r) { return r.updated; });
    const Json summary = {
        {"network", {{"file", in.network.file},
                     {"study", in.base.file},
                     {"elements_file", in.table.file},
                     {"elements", in.table.elements.size()},
                     {"updated_elements", updated},
                     {"target_beta", in.base.target_beta},
                     {"limit", counted_limit(in.base).key},
                     {"counted", counted_limit(in.base).reached},
                     {"horizon_years", in.horizon},
                     {"year", in.network.year ? Json(*in.network.year) : Json(nullptr)},
                     {"inputs_fingerprint", in.fingerprint}}},
        {"run", {{"durhost_version", identity.version}, {"date", identity.date}}},
        {"worst", worst},
        {"count_by_year", counts},
    };
    // Names and ids come from the user's files and may hold bytes that are not UTF-8. The
    // library's default would throw on them here; replace puts U+FFFD in their place, so the file
    // is still written.
    write_file_atomically(out / "network.json", summary.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace

NetworkResults collect_network(const NetworkInputs& in, const std::filesystem::path& folder,
                               const std::filesystem::path& shown, const std::filesystem::path& out,
                               const RunIdentity& identity)
{
    const std::vector<Element>& elements = in.table.elements;
    std::vector<std::string> missing;
    std::size_t missing_count = 0;
    // The count rises for each element that is not done, while only the first five are named. With
    // 8 missing the message says 8, names 5 and adds the dots; with exactly 5 it names them all,
    // without dots.
    for (const Element& e : elements)
        if (!element_done(folder, e.id) && ++missing_count <= missing_named)
            missing.push_back(e.id);
    if (missing_count > 0) {
        throw RunError(std::to_string(missing_count) + " of " + std::to_string(elements.size()) +
                       " elements are not done (" + join_names(missing) +
                       (missing_count > missing.size() ? ", ..." : "") +
                       "); run them first");
    }
    NetworkResults results;
    results.rows.reserve(elements.size());
    CrossingCount count(in.horizon, in.base.target_beta);
    ElementCurve curve;
    for (const Element& e : elements) {
        results.rows.push_back(
            read_element_row(element_folder(folder, e.id), element_folder(shown, e.id), e, curve));
        // Must come before the next read: curve is shared by all turns of the loop and holds this
        // element's Pf(t) only until then.
        count.add(curve, e.age);
    }
    // Only the rows move; their pointers go on naming the same elements, from which the map plot
    // restores the order of the table.
    std::stable_sort(results.rows.begin(), results.rows.end(), reaches_before);
    results.counts = count.counts();
    write_network_csv(out, in, results.rows);
    write_count_csv(out, in, results.counts);
    write_network_json(out, in, results, identity);
    results.plots = write_network_report(out, shown, in, results);
    return results;
}

std::vector<std::string> network_files()
{
    // A file added to one of the writers has to be added here too, or a caller that moves the
    // files leaves it behind. Each plot brings four names, as count_by_year.gp, .dat, .svg and
    // .png.
    std::vector<std::string> files = {"network.csv", "count_by_year.csv", "network.json", "report.html",
                                      "results.xlsx"};
    for (const char* plot : network_plots)
        for (const char* ending : {".gp", ".dat", ".svg", ".png"})
            files.push_back(std::string(plot) + ending);
    return files;
}

}  // namespace dur::host
