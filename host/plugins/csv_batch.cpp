/*
 * Turns CSV text into input vectors for one export. The constructor reads the header and maps each
 * column to a position; read_block then takes rows in batches, and parse_row writes their fields
 * over a copy of the reference values, so an input without a column keeps its reference. The batch
 * only refers to the caller's stream, which must outlive it.
 */
#include "plugins/csv_batch.h"

#include <sstream>

#include "platform/csv_fields.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/user_file.h"

namespace dur::host {
namespace {

// getline removes the newline alone, so with CRLF line ends a carriage return would stay on the
// last field.
void drop_line_end(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

}  // namespace

CsvBatch::CsvBatch(std::istream& in, std::string name, const ExportInfo& info)
    : in_(in), name_(std::move(name)), info_(info), reference_(reference_vector(info))
{
    const std::string where = name_ + ":1: ";
    if (!std::getline(in_, header_))
        throw InputError(where + "empty file; expected a header of input symbols");
    drop_line_end(header_);
    // Must go before the header is split, or the mark would stick to the first column's name and
    // find_row would not know it.
    if (header_.starts_with(utf8_bom))
        header_.erase(0, utf8_bom.size());
    for (const std::string& column : csv_fields(header_)) {
        const auto row = find_row(info_, column);
        if (!row)
            throw InputError(where + "unknown column \"" + column + "\" for " + info_.name + " (expected " +
                             symbol_list(info_) + ", or p1 to p" + std::to_string(info_.layout.size()) + ")");
        // Compares positions rather than names, since a symbol and its "p" form mean the same
        // input.
        for (int p : positions_)
            if (p == row->position)
                throw InputError(where + "column \"" + column + "\" gives position " + std::to_string(p) +
                                 " a second time");
        positions_.push_back(row->position);
    }
}

void CsvBatch::parse_row(const std::string& line, std::vector<double>& vector) const
{
    const std::string where = name_ + ":" + std::to_string(line_number_) + ": ";
    const std::vector<std::string> fields = csv_fields(line);
    if (fields.size() != positions_.size())
        throw InputError(where + "expected " + std::to_string(positions_.size()) + " fields, found " +
                         std::to_string(fields.size()));
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const NumberText value = parse_number(fields[c]);
        if (value.problem != NumberText::Problem::none)
            throw InputError(where + "column " + std::to_string(c + 1) + ": " +
                             number_problem("\"" + fields[c] + "\"", value.problem));
        // Under a header "p3,p1" the row "5,7" puts 5 in vector[2] and 7 in vector[0].
        vector[static_cast<std::size_t>(positions_[c] - 1)] = value.value;
    }
}

bool CsvBatch::read_block(std::size_t max_rows, std::vector<std::string>& lines,
                          std::vector<std::vector<double>>& vectors)
{
    lines.clear();
    std::string line;
    while (lines.size() < max_rows && std::getline(in_, line)) {
        drop_line_end(line);
        lines.push_back(line);
    }
    // An empty line keeps the reference values and still counts as a row, so lines and vectors
    // match index for index and line_number_ stays right across blocks.
    vectors.assign(lines.size(), reference_);
    for (std::size_t r = 0; r < lines.size(); ++r) {
        ++line_number_;
        if (!lines[r].empty())
            parse_row(lines[r], vectors[r]);
    }
    // False once the input is used up, which ends the caller's loop.
    return !lines.empty();
}

std::size_t read_csv_batch(std::string_view text, const std::string& name, const ExportInfo& info)
{
    std::istringstream in{std::string(text)};
    CsvBatch batch(in, name, info);
    std::vector<std::string> lines;
    std::vector<std::vector<double>> vectors;
    std::size_t rows = 0;
    // The vectors are dropped: the text is parsed for its errors and its row count.
    while (batch.read_block(1024, lines, vectors))
        rows += lines.size();
    return rows;
}

}  // namespace dur::host
