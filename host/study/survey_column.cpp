/*
 * Turns CSV text into the finite numbers of one named column, paired index by index with their
 * line numbers. The first row fixes the column's position and the width every later row must
 * match, and the first row that breaks a rule ends the read with an InputError.
 */
#include "study/survey_column.h"

#include <algorithm>
#include <cmath>

#include "platform/csv_fields.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/joined_names.h"

namespace dur::host {

SurveyColumn read_survey_column(std::string_view text, const std::string& name, const std::string& column)
{
    const CsvText csv = csv_rows(text, name);
    SurveyColumn found;
    std::vector<std::string> header;
    std::size_t at = 0;
    for (const CsvRow& row : csv.rows) {
        const std::string where = name + ":" + std::to_string(row.line) + ": ";
        const std::vector<std::string>& fields = row.fields;
        if (header.empty()) {
            header = fields;
            const auto named = std::find(header.begin(), header.end(), column);
            if (named == header.end()) {
                throw InputError(where + "no column \"" + column + "\" in the header (its columns: " +
                                 join_names(header) + ")");
            }
            // find stops at the first match, so of two header cells with the same name the left
            // one is read. For a header a,b,c, column b gives at = 1.
            at = static_cast<std::size_t>(named - header.begin());
            continue;
        }
        // This check must precede fields[at], which a short row would otherwise index past its
        // end.
        if (fields.size() != header.size())
            throw InputError(where + "expected " + std::to_string(header.size()) + " cells, as the header has, found " +
                             std::to_string(fields.size()));
        const std::string& cell = fields[at];
        // Skipping before both push_backs keeps values[i] and lines[i] a pair.
        if (cell.empty())
            continue;
        const NumberText n = parse_number(cell);
        if (n.problem != NumberText::Problem::none)
            throw InputError(where + column + ": " + number_problem("\"" + cell + "\"", n.problem));
        if (!std::isfinite(n.value))
            throw InputError(where + column + " must be a finite number");
        found.values.push_back(n.value);
        found.lines.push_back(row.line);
    }
    if (header.empty())
        throw InputError(name + ":1: empty file; expected a header that names the column " + column);
    // Blank cells do not count: 7 data rows with 3 blanks here give 4 values and are refused.
    if (found.values.size() < min_fit_values)
        throw InputError(name + ":" + std::to_string(csv.lines) + ": " + std::to_string(found.values.size()) +
                         " numbers in column " + column + "; a fit needs at least " + std::to_string(min_fit_values));
    return found;
}

}  // namespace dur::host
