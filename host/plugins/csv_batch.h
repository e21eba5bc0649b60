// The input of `durhost batch`: a header of input symbols (or p1..pN), then
// one row of numbers per call. Read in blocks, so that any number of rows
// runs in constant memory; a row that is not as the header says is an
// InputError naming the file, the line and what was expected.
#ifndef HOST_PLUGINS_CSV_BATCH_H
#define HOST_PLUGINS_CSV_BATCH_H

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/catalogue.h"

namespace dur::host {

class CsvBatch {
public:
    // Reads and checks the header. `name` stands for the file in messages.
    CsvBatch(std::istream& in, std::string name, const ExportInfo& info);

    // The header as written (without a byte-order mark or line end).
    const std::string& header() const { return header_; }

    // Whether a column gives the input at `position` (1-based).
    bool gives(int position) const
    {
        for (int p : positions_)
            if (p == position)
                return true;
        return false;
    }

    // Reads up to `max_rows` lines. For each, `lines` gets its text and
    // `vectors` the reference vector with the row's values in place; a
    // blank line keeps its place with an empty text. False at the end.
    bool read_block(std::size_t max_rows, std::vector<std::string>& lines, std::vector<std::vector<double>>& vectors);

private:
    void parse_row(const std::string& line, std::vector<double>& vector) const;

    std::istream& in_;
    std::string name_;
    const ExportInfo& info_;
    std::string header_;
    std::vector<int> positions_;  // per column, 1-based
    std::vector<double> reference_;
    std::size_t line_number_ = 1;
};

// Reads a whole CSV text through CsvBatch: the entry point for tests and
// the fuzzer. Returns the number of rows.
std::size_t read_csv_batch(std::string_view text, const std::string& name, const ExportInfo& info);

}  // namespace dur::host

#endif
