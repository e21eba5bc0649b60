/*
 * Gathers a results folder into one JSON object. results_json first makes sure that the folder
 * carries durhost's marker, then lists its files and reads the known ones through the workspace. A
 * known file that is not there leaves null, or an empty list for the histogram, because not every
 * kind of run writes them all. The beta band is not read from a file but worked out from the
 * summary's curve.
 */
#include "serve/results_json.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/host_error.h"
#include "platform/results_folder.h"
#include "probability/normal.h"

namespace dur::host {
namespace {

// A results file at most, as the page reads it: a summary of a long time
// grid is well below.
constexpr std::size_t max_summary = std::size_t{64} << 20;

nlohmann::json json_file(const Workspace& workspace, const std::string& name)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(workspace.resolve(name), ec))
        return nullptr;
    // The last argument turns parse exceptions off: broken JSON comes back as a discarded value,
    // which the next line turns into null, the same answer as for a missing file.
    const nlohmann::json parsed = nlohmann::json::parse(workspace.read(name, max_summary), nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

// histogram.dat: "# bin_centre count", then one bin a line.
nlohmann::json histogram(const Workspace& workspace, const std::string& name)
{
    nlohmann::json bins = nlohmann::json::array();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(workspace.resolve(name), ec))
        return bins;
    std::istringstream in(workspace.read(name, max_summary));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        double centre = 0.0;
        double count = 0.0;
        // A line that does not begin with two numbers is passed over; the rest of the file still
        // counts.
        if (fields >> centre >> count)
            bins.push_back({centre, count});
    }
    return bins;
}

// beta(t)'s band from Pf's: a higher Pf is a lower beta.
nlohmann::json beta_band(const nlohmann::json& summary)
{
    nlohmann::json band = nlohmann::json::array();
    if (!summary.is_object() || !summary.contains("curve") || !summary["curve"].is_array())
        return band;
    for (const nlohmann::json& row : summary["curve"]) {
        if (!row.contains("t_years") || !row["Pf_low"].is_number() || !row["Pf_high"].is_number())
            continue;
        const auto finite_or_null = [](double b) { return std::isfinite(b) ? nlohmann::json(b) : nlohmann::json(); };
        // The ends change places so that the lower beta comes first. By the usual definition of
        // beta, a Pf from 0.001 to 0.01 gives about 2.33 to 3.09; an infinite beta, as for a Pf of
        // 0, becomes null.
        band.push_back({row["t_years"], finite_or_null(reliability_index(row["Pf_high"].get<double>())),
                        finite_or_null(reliability_index(row["Pf_low"].get<double>()))});
    }
    return band;
}

}  // namespace

nlohmann::json results_json(const Workspace& workspace, std::string_view folder)
{
    const std::filesystem::path path = workspace.resolve(folder);
    std::error_code ec;
    // With `ec` given, a path that cannot be looked at counts as having no marker and ends in the
    // same InputError.
    if (!std::filesystem::exists(path / results_marker, ec))
        throw InputError("\"" + std::string(folder) + "\": not a results folder of durhost's");
    const std::string base = std::string(folder) + "/";
    nlohmann::json files = nlohmann::json::array();
    // Subfolders and names that start with a dot are left out. A folder that cannot be opened
    // gives an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        if (entry.is_regular_file(ec) && !entry.path().filename().string().starts_with("."))
            files.push_back(entry.path().filename().string());
    // The directory is read in no particular order; sorting keeps the list the same from one call
    // to the next.
    std::sort(files.begin(), files.end());
    const nlohmann::json summary = json_file(workspace, base + "summary.json");
    return {{"folder", folder},
            {"summary", summary},
            {"beta_band", beta_band(summary)},
            {"design", json_file(workspace, base + "design.json")},
            {"alternatives", json_file(workspace, base + "alternatives.json")},
            {"histogram", histogram(workspace, base + "histogram.dat")},
            {"files", files}};
}

}  // namespace dur::host
