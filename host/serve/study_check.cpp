/*
 * Checks a study's text as it stands in the page, without running it. check_study_text parses the
 * text under its name in the workspace, refuses model libraries that lie outside, and takes the
 * workspace's folder out of error messages. study_check_json builds on it: it answers with
 * quantiles and a density curve for each random input, or with the message and the line it names.
 * Only InputError becomes such an answer; other exceptions pass through.
 */
#include "serve/study_check.h"

#include <cmath>

#include "platform/host_error.h"
#include "platform/user_file.h"

namespace dur::host {
namespace {

// The density is drawn between these quantiles, at this many points: a
// smooth curve at the size the page shows it.
constexpr double density_from = 0.005;
// Both ends are among the points, so 61 points make 60 equal steps.
constexpr int density_points = 61;

std::string without_folder(std::string message, const std::string& folder)
{
    // `folder` must not be empty, or the search would match for ever; the caller's ends in "/".
    for (std::size_t at = message.find(folder); at != std::string::npos; at = message.find(folder, at))
        message.erase(at, folder.size());
    return message;
}

// "NAME:LINE: what" gives LINE; 0 where the message names no line.
int line_of_message(const std::string& message, std::string_view name)
{
    const std::string head = std::string(name) + ":";
    if (!message.starts_with(head))
        return 0;
    int line = 0;
    std::size_t i = head.size();
    // The bound keeps `line` within eight digits, so it cannot overflow an int. A longer number
    // stops the loop on a digit, not on the colon, and gives 0. With the name "a.toml",
    // "a.toml:12: what" gives 12.
    for (; i < message.size() && message[i] >= '0' && message[i] <= '9' && line < 10000000; ++i)
        line = line * 10 + (message[i] - '0');
    return i < message.size() && message[i] == ':' ? line : 0;
}

void check_library(const std::shared_ptr<const OwnExport>& model, const Workspace& workspace,
                   std::string_view name)
{
    // A study without a model of its own has a null pointer here and passes.
    if (model != nullptr && !inside_folder(model->library, workspace.root()))
        throw InputError(std::string(name) + ": " + model->source + ": the model's library " + model->library +
                         " is outside the workspace; the workbench runs only models inside it");
}

}  // namespace

Study check_study_text(std::string_view text, std::string_view name, const Workspace& workspace)
{
    const std::filesystem::path file = workspace.resolve(name);
    const std::string folder = workspace.root().string() + "/";
    try {
        // A named variable, so that it lives until the parse and the library checks are over.
        const ConfineUserFiles confined(workspace.root());
        Study study = parse_study(text, file.string());
        check_library(study.own_export, workspace, name);
        if (study.propagation != nullptr)
            check_library(study.propagation->rate_model, workspace, name);
        return study;
    } catch (const InputError& e) {
        // With the folder gone, "/work/a.toml:12: what" starts with the study's name as the page
        // knows it, which line_of_message needs to find the 12.
        throw InputError(without_folder(e.what(), folder));
    }
}

nlohmann::json study_check_json(std::string_view text, std::string_view name, const Workspace& workspace)
{
    try {
        const Study study = check_study_text(text, name, workspace);
        nlohmann::json inputs = nlohmann::json::array();
        for (const RandomInput& input : study.random) {
            const Distribution& d = input.distribution;
            nlohmann::json density = nlohmann::json::array();
            const double low = d.quantile(density_from);
            const double high = d.quantile(1.0 - density_from);
            // Where the two quantiles are equal there is no width to draw over, and the density
            // stays an empty list.
            for (int k = 0; k < density_points && high > low; ++k) {
                // From 0 to 6, for example, the points lie 0.1 apart, with k = 0 at `low` and k =
                // 60 at `high`.
                const double x = low + (high - low) * k / (density_points - 1);
                const double f = d.density(x);
                // JSON cannot hold an infinite or undefined density; such a point is drawn as 0,
                // so the curve keeps its number of points.
                density.push_back({x, std::isfinite(f) ? f : 0.0});
            }
            inputs.push_back({{"symbol", input.row.symbol},
                              {"q05", d.quantile(0.05)},
                              {"q50", d.quantile(0.5)},
                              {"q95", d.quantile(0.95)},
                              {"density", density}});
        }
        return {{"ok", true}, {"inputs", inputs}};
    } catch (const InputError& e) {
        const std::string message = e.what();
        // `line` is 0 where the message names none, as with a library outside the workspace.
        return {{"ok", false}, {"message", message}, {"line", line_of_message(message, name)}};
    }
}

}  // namespace dur::host
