/*
 * Writes a ranking of studies by how well they explain the evidence as compare.json and
 * compare.csv, and formats it as a console table. The ranks are positions in the list received, so
 * the caller sorts it, best first. Each entry finds its study through an index into the list of
 * studies, which must be the list the ranking was made from.
 */
#include "report/comparison_files.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/csv_fields.h"
#include "platform/number_text.h"
#include "report/summary_json.h"

namespace dur::host {

// One pass fills both the JSON list and the CSV text, and files are written only after it, so an
// exception while formatting leaves both untouched.
void write_comparison_files(const std::filesystem::path& dir, std::span<const RankedAssessment> ranked,
                            std::span<const ComparedStudy> studies, std::size_t evidence_items)
{
    Json list = Json::array();
    std::ostringstream csv;
    csv << "rank,study,method,log_evidence,bayes_factor_to_best,beta_updated_at_end,t_years\n";
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const RankedAssessment& r = ranked[k];
        // Not checked: given must be a valid position in studies.
        const ComparedStudy& study = studies[r.given];
        list.push_back({{"rank", k + 1},
                        {"study", study.file.string()},
                        {"results", study.folder},
                        {"method", r.method},
                        {"log_evidence", json_number(r.log_evidence)},
                        {"bayes_factor_to_best", json_number(r.bayes_factor)},
                        {"t_years", r.end_years},
                        {"beta_updated", json_number(r.beta_updated_at_end)},
                        {"residual_service_life_years",
                         r.residual_service_life ? Json(*r.residual_service_life) : Json(nullptr)}});
        // The method goes in without csv_field, so it must hold no comma, quote or line break.
        csv << k + 1 << ',' << csv_field(study.file.string()) << ',' << r.method << ','
            << (std::isfinite(r.log_evidence) ? format_number(r.log_evidence) : "") << ','
            << format_number(r.bayes_factor) << ','
            << (std::isfinite(r.beta_updated_at_end) ? format_number(r.beta_updated_at_end) : "") << ','
            << format_number(r.end_years) << '\n';
    }
    const Json compare = {{"evidence_items", evidence_items},
                          {"ranked_by", "log marginal likelihood of the evidence"},
                          {"studies", list}};
    write_file_atomically(dir / "compare.json", compare.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    write_file_atomically(dir / "compare.csv", csv.str());
}

// Shows only the file name of each study, where the files carry the whole path.
std::string comparison_table(std::span<const RankedAssessment> ranked, std::span<const ComparedStudy> studies)
{
    std::ostringstream table;
    char line[512];
    std::snprintf(line, sizeof line, "%4s  %-36s %-10s %14s %14s %10s\n", "rank", "study", "updating",
                  "log evidence", "Bayes factor", "beta(end)");
    table << line;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const RankedAssessment& r = ranked[k];
        // An updated beta that is not finite prints as a dash; in the CSV it is an empty field.
        std::snprintf(line, sizeof line, "%4zu  %-36s %-10s %14.4f %14.4g %10s\n", k + 1,
                      studies[r.given].file.filename().string().c_str(), r.method.c_str(), r.log_evidence,
                      r.bayes_factor,
                      std::isfinite(r.beta_updated_at_end) ? quoted_number(r.beta_updated_at_end).c_str() : "-");
        table << line;
    }
    return table.str();
}

}  // namespace dur::host
