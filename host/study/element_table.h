// The elements of a network: one CSV row each, an id and the values that
// make its study differ from the base study. Read whole before any work, so
// that a bad cell stops the run before anything exists.
#ifndef HOST_STUDY_ELEMENT_TABLE_H
#define HOST_STUDY_ELEMENT_TABLE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/design_variable.h"

namespace dur::host {

struct Study;

struct Element {
    int line = 0;
    std::string id;
    double age = 0.0;             // years, today
    double service_life = 0.0;    // years
    std::optional<double> x, y;   // where it stands, for the map
    std::string evidence_file;    // as the CSV gives it; empty: the base study's evidence
    // Per input column of the table: the element's value, none where the
    // cell is blank (the base study's value stands).
    std::vector<std::optional<double>> inputs;
};

struct ElementTable {
    std::string file;  // as named to the reader
    std::vector<std::string> input_columns;  // as the header names them
    std::vector<int> input_column_numbers;   // 1-based, for messages
    std::vector<DesignVariable> variables;   // what each input column changes
    int evidence_column = 0;                 // 1-based; 0: none
    bool located = false;                    // x and y are given
    std::vector<Element> elements;
};

// The most elements a network may hold.
inline constexpr std::size_t max_elements = 1000000;

// The longest id: it names the element's folder.
inline constexpr std::size_t max_id_length = 100;

// Checks the CSV text against the base study; `name` stands for the file in
// messages. Throws InputError as "NAME:LINE: column C: what was expected".
ElementTable parse_element_table(std::string_view text, const std::string& name, const Study& base);

// Whether `id` may name an element: letters, digits, '-', '_' and '.', not
// starting with '.', at most max_id_length bytes.
bool valid_element_id(std::string_view id);

}  // namespace dur::host

#endif
