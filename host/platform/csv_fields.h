// The fields of one line of a CSV file as durhost reads and writes them
// (RFC 4180): split at every comma outside double quotes, a quoted field's
// doubled quote standing for one, each field without the spaces and tabs
// around it. A quoted field ends with its line.
#ifndef HOST_PLATFORM_CSV_FIELDS_H
#define HOST_PLATFORM_CSV_FIELDS_H

#include <string>
#include <string_view>
#include <vector>

namespace dur::host {

std::vector<std::string> csv_fields(std::string_view line);

// `text` as one field of a CSV line: quoted where it holds a comma, a
// quote or a line break, or starts or ends with a space or tab; as it is
// otherwise. A text that a spreadsheet would take for a formula (it begins
// with =, +, -, @, a tab or a carriage return) is written after an
// apostrophe, as text. Every text field durhost writes into a CSV goes
// through it.
std::string csv_field(std::string_view text);

// `field` without the spaces and tabs around it.
std::string trimmed(std::string_view field);

// The lines of a CSV text that hold anything, each split into fields, with
// its 1-based line number; a byte-order mark is skipped and CR LF read as
// LF. `lines` counts every line, blank ones too.
struct CsvRow {
    int line;
    std::vector<std::string> fields;
};
struct CsvText {
    std::vector<CsvRow> rows;
    int lines = 0;
};

// Throws InputError "name:line: a NUL byte; expected text".
CsvText csv_rows(std::string_view text, const std::string& name);

}  // namespace dur::host

#endif
