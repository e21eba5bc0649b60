#include "platform/csv_fields.h"

#include "platform/host_error.h"
#include "platform/user_file.h"

namespace dur::host {

std::string trimmed(std::string_view field)
{
    const auto first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = field.find_last_not_of(" \t");
    return std::string(field.substr(first, last - first + 1));
}

std::vector<std::string> csv_fields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(trimmed(line.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

CsvText csv_rows(std::string_view text, const std::string& name)
{
    text = without_bom(text);
    CsvText csv;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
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
