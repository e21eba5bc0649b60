// Measured depths from a CSV file: one reading a row.
#include "study/evidence.h"

#include <cmath>

#include "platform/csv_fields.h"
#include "platform/host_error.h"
#include "platform/number_text.h"

namespace dur::host {

// The first row must be the header, and its field count fixes how many values each later row
// needs. The first fault throws, so a returned list is never empty, and each entry has a finite
// age above 0, a finite depth of 0 or more and an sd above 0.
std::vector<Evidence> read_depth_csv(std::string_view text, const std::string& name,
                                     std::optional<double> default_sd)
{
    const CsvText csv = csv_rows(text, name);
    std::vector<Evidence> rows;
    // 0 until the header has been accepted, then 2 or 3.
    std::size_t columns = 0;
    for (const CsvRow& row : csv.rows) {
        const int line_number = row.line;
        const std::string where = name + ":" + std::to_string(line_number) + ": ";
        const std::vector<std::string>& fields = row.fields;
        if (columns == 0) {
            const bool two = fields.size() == 2 && fields[0] == "age" && fields[1] == "value";
            const bool three = fields.size() == 3 && fields[0] == "age" && fields[1] == "value" && fields[2] == "sd";
            if (!two && !three)
                throw InputError(where + "expected the header age,value or age,value,sd");
            columns = fields.size();
            continue;
        }
        if (fields.size() != columns)
            throw InputError(where + "expected " + std::to_string(columns) + " values (" +
                             (columns == 2 ? "age,value" : "age,value,sd") + "), found " +
                             std::to_string(fields.size()));
        // Tested before the row is parsed: exactly max_evidence_rows measurements pass, and the
        // next one is refused.
        if (rows.size() == max_evidence_rows)
            throw InputError(where + "more than " + std::to_string(max_evidence_rows) + " measurements");
        const char* const names[] = {"age", "value", "sd"};
        double v[3] = {0.0, 0.0, 0.0};
        for (std::size_t k = 0; k < columns; ++k) {
            if (k == 2 && fields[k].empty())
                break;  // this row takes evidence_sd
            const NumberText n = parse_number(fields[k]);
            if (n.problem != NumberText::Problem::none)
                throw InputError(where + names[k] + ": " + number_problem("\"" + fields[k] + "\"", n.problem));
            if (!std::isfinite(n.value))
                throw InputError(where + names[k] + " must be a finite number");
            v[k] = n.value;
        }
        // The column count comes first because rows of two columns have no fields[2]. With three
        // columns and a default_sd of 2, the row "20,12.5," takes 2 and the row "20,12.5,3" takes
        // 3.
        const bool own_sd = columns == 3 && !fields[2].empty();
        if (!own_sd && !default_sd)
            throw InputError(where + "no sd for this measurement: give a column sd or evidence_sd in the study");
        // default_sd is dereferenced only when own_sd is false, where the test above has shown
        // that it holds a value.
        Evidence e{.kind = &measured_depth(), .age = v[0], .value = v[1], .sd = own_sd ? v[2] : *default_sd,
                   .source = name + ":" + std::to_string(line_number)};
        if (!(e.age > 0.0))
            throw InputError(where + "age must be greater than 0 (years)");
        if (!(e.value >= 0.0))
            throw InputError(where + "value must not be negative (a depth)");
        // This also tests an sd that came from default_sd.
        if (!(e.sd > 0.0))
            throw InputError(where + "sd must be greater than 0");
        rows.push_back(std::move(e));
    }
    if (columns == 0)
        throw InputError(name + ":1: empty file; expected the header age,value or age,value,sd");
    if (rows.empty())
        throw InputError(name + ":" + std::to_string(csv.lines) + ": no measurements after the header");
    return rows;
}

}  // namespace dur::host
