// The fields of one line of a CSV file as durhost reads them: split at
// every comma (no quoting: the files hold numbers and plain names), each
// field without the spaces and tabs around it.
#ifndef HOST_PLATFORM_CSV_FIELDS_H
#define HOST_PLATFORM_CSV_FIELDS_H

#include <string>
#include <string_view>
#include <vector>

namespace dur::host {

std::vector<std::string> csv_fields(std::string_view line);

// `field` without the spaces and tabs around it.
std::string trimmed(std::string_view field);

}  // namespace dur::host

#endif
