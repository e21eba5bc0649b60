// A network of structures as the user writes it: one base study that every
// element shares, and a CSV of the elements, one row each, whose columns
// change the base study by name.
#ifndef HOST_STUDY_NETWORK_FILE_H
#define HOST_STUDY_NETWORK_FILE_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dur::host {

struct Network {
    std::string file;      // as named to the reader
    std::string study;     // as the file gives it, relative to the file
    std::string elements;  // as the file gives it, relative to the file
    bool all_plots = false;          // plots = "all": each element's plots, report and workbook too
    std::optional<int> year;         // the calendar year of "today", for the years of crossing
    std::optional<double> horizon;   // years from today that the count covers
    int study_line = 0;
    int elements_line = 0;

    std::filesystem::path study_path() const;
    std::filesystem::path elements_path() const;
};

// Checks a network file given as text; `name` stands for the file in
// messages. Throws InputError as "NAME:LINE: what was expected".
Network parse_network(std::string_view text, const std::string& name);

// Reads the file, then parse_network.
Network read_network(const std::filesystem::path& file);

}  // namespace dur::host

#endif
