/*
 * Turns CSV text into rows of fields, and single values back into CSV fields. csv_rows cuts the
 * text at line feeds and passes each line that isn't blank to csv_fields, which walks it comma by
 * comma and uses trimmed on whatever lies outside quotes. csv_field works in the other direction,
 * on one value at a time. The functions share no state.
 */
#include "platform/csv_fields.h"

#include "platform/host_error.h"
#include "platform/user_file.h"

namespace dur::host {

std::string trimmed(std::string_view field)
{
    const auto first = field.find_first_not_of(" \t");
    // Without this return, substr would be given npos as its start and throw.
    if (first == std::string_view::npos)
        return {};
    const auto last = field.find_last_not_of(" \t");
    return std::string(field.substr(first, last - first + 1));
}

std::vector<std::string> csv_fields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t first = line.find_first_not_of(" \t", at);
        if (first != std::string_view::npos && line[first] == '"') {
            // Quoted: to the closing quote, a doubled quote standing for
            // one; what follows it up to the comma is kept too.
            std::string field;
            std::size_t i = first + 1;
            while (i < line.size()) {
                if (line[i] != '"') {
                    field += line[i++];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    i += 2;
                } else {
                    ++i;
                    break;
                }
            }
            const std::size_t comma = line.find(',', i);
            // With no comma left, npos as the count takes the rest of the line. Only this tail is
            // trimmed, so spaces inside the quotes survive: `" a" b ,c` gives ` ab`, then `c`. An
            // unclosed quote leaves i at the end and the tail empty.
            field += trimmed(line.substr(i, comma == std::string_view::npos ? comma : comma - i));
            fields.push_back(std::move(field));
            if (comma == std::string_view::npos)
                return fields;
            at = comma + 1;
            continue;
        }
        const std::size_t comma = line.find(',', at);
        fields.push_back(trimmed(line.substr(at, comma == std::string_view::npos ? comma : comma - at)));
        if (comma == std::string_view::npos)
            return fields;
        // After a trailing comma this equals line.size(), and the next pass adds an empty field:
        // `a,` gives two.
        at = comma + 1;
    }
}

// The recursion goes one level deep, as an apostrophe isn't in the set; `=A,1` becomes `"'=A,1"`.
std::string csv_field(std::string_view text)
{
    // A spreadsheet runs a cell that begins with one of these as a
    // formula: such a text keeps a leading apostrophe, and stays text.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        return csv_field("'" + std::string(text));
    // Spaces and tabs at the ends need quotes because csv_fields would trim them.
    const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                       (text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' &&
                                         text.back() != '\t'));
    if (plain)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

CsvText csv_rows(std::string_view text, const std::string& name)
{
    text = without_bom(text);
    CsvText csv;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Adding 1 to npos would wrap to 0, remove nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++csv.lines;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos)
            throw InputError(name + ":" + std::to_string(csv.lines) + ": a NUL byte; expected text");
        if (!trimmed(line).empty())
            csv.rows.push_back({csv.lines, csv_fields(line)});
    }
    return csv;
}

}  // namespace dur::host
