#include "platform/csv_fields.h"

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

}  // namespace dur::host
