/*
 * Reads the CSV table of elements and checks it against the base study. The header is read first:
 * it sorts each column into a fixed key or a model input and records that in column_kinds_, which
 * the rows are then decoded by. Each row becomes an Element, with gaps left for the base study's
 * values. The first problem found ends the reading with an InputError that gives the file and
 * line. Evidence files are only named here, not opened.
 */
#include "study/element_table.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/csv_fields.h"
#include "platform/host_error.h"
#include "platform/number_text.h"
#include "study/study_file.h"

namespace dur::host {
namespace {

// The columns that are not inputs of the model.
const char* const element_keys[] = {"id", "age", "service_life", "evidence_file", "x", "y"};

// The names in element_keys again, as text for messages; the two must be changed together.
constexpr const char* element_key_list = "id, age, service_life, evidence_file, x, y";

// Serves for one read only, since read moves the finished table out. It keeps a reference to the
// base study, which must outlive it.
class ElementReader {
public:
    ElementReader(std::string_view text, const std::string& name, const Study& base)
        : csv_(csv_rows(text, name)), base_(base)
    {
        table_.file = name;
    }

    ElementTable read()
    {
        if (csv_.rows.empty())
            fail(1, "an empty file; expected a header (id and the columns that change the study) and a row per "
                    "element");
        read_header(csv_.rows.front());
        if (csv_.rows.size() == 1)
            fail(csv_.rows.front().line, "no elements after the header");
        // Row 0 is the header, so rows[max_elements + 1] is the first element over the limit: with
        // a limit of 3 the message points to the fourth element.
        if (csv_.rows.size() - 1 > max_elements)
            fail(csv_.rows[max_elements + 1].line, "more than " + std::to_string(max_elements) + " elements");
        std::unordered_map<std::string, int> seen;
        table_.elements.reserve(csv_.rows.size() - 1);
        for (std::size_t r = 1; r < csv_.rows.size(); ++r) {
            Element e = read_row(csv_.rows[r]);
            // emplace leaves an existing entry alone, so the line kept is that of the id's first
            // use. This comes before the move below, which empties e.
            if (const auto [it, fresh] = seen.emplace(e.id, e.line); !fresh)
                fail(e.line, "column id: duplicate id \"" + e.id + "\" (first on line " + std::to_string(it->second) +
                                 "); each element needs an id of its own");
            table_.elements.push_back(std::move(e));
        }
        return std::move(table_);
    }

private:
    [[noreturn]] void fail(int line, const std::string& what) const
    {
        throw InputError(table_.file + ":" + std::to_string(line) + ": " + what);
    }

    // Fills column_kinds_ with one entry per column, in order, and the three input lists of table_
    // in step with each other. read_row relies on both.
    void read_header(const CsvRow& header)
    {
        for (std::size_t c = 0; c < header.fields.size(); ++c) {
            const std::string& name = header.fields[c];
            // Columns are counted from 1 in messages and in the table's column numbers.
            const int number = static_cast<int>(c) + 1;
            if (name.empty())
                fail(header.line, "column " + std::to_string(number) + " has no name (expected " + element_key_list +
                                      " or an input of " + base_.export_info->name + ")");
            // Catches the same spelling twice, for fixed keys as well as inputs; two spellings of
            // one input are caught further down.
            for (std::size_t k = 0; k < c; ++k)
                if (header.fields[k] == name)
                    fail(header.line, "column " + std::to_string(number) + ": \"" + name + "\" is given twice");
            const auto key = std::find(std::begin(element_keys), std::end(element_keys), name);
            if (key != std::end(element_keys)) {
                // The position in element_keys, which is 0 or more and so cannot be mistaken for
                // an input column.
                column_kinds_.push_back(static_cast<int>(key - std::begin(element_keys)));
                if (name == "evidence_file")
                    table_.evidence_column = number;
                continue;
            }
            // Throws for a name that is neither a fixed key nor something an element may change.
            DesignVariable variable = input_column(header.line, name);
            // The same input by two names (cover.mean and p1.mean, w and
            // p7): the later would silently win.
            for (std::size_t k = 0; k < table_.variables.size(); ++k)
                if (table_.variables[k].position == variable.position &&
                    table_.variables[k].parameter == variable.parameter)
                    fail(header.line, "column " + std::to_string(number) + ": \"" + name + "\" is the same input as \"" +
                                          table_.input_columns[k] + "\" (column " +
                                          std::to_string(table_.input_column_numbers[k]) + ")");
            // Must come before the name is added, as the list's size is the new column's index. A
            // header of id, w, cover.mean, age gives 0, -1, -2, 1.
            column_kinds_.push_back(-1 - static_cast<int>(table_.input_columns.size()));
            table_.input_columns.push_back(name);
            table_.input_column_numbers.push_back(number);
            table_.variables.push_back(std::move(variable));
        }
        const auto has = [&](const char* key) {
            return std::find(header.fields.begin(), header.fields.end(), key) != header.fields.end();
        };
        if (!has("id"))
            fail(header.line, "no id column: each element needs an id, which names its folder of results");
        // Either column alone gives no place. With this check, x alone is enough to set located.
        if (has("x") != has("y"))
            fail(header.line, "x and y give where an element stands: give both or neither");
        table_.located = has("x");
    }

    // Refuses the time and survey-fitted inputs with reasons of their own, before the general
    // lookup could accept them or refuse them less clearly.
    DesignVariable input_column(int line, const std::string& name) const
    {
        const ExportInfo& info = *base_.export_info;
        const std::string where = table_.file + ":" + std::to_string(line) + ": column \"" + name + "\"";
        // The part before the first dot, so cover.mean gives cover; without a dot find returns
        // npos and substr keeps the whole name.
        const std::string symbol = name.substr(0, name.find('.'));
        if (const auto row = find_row(info, symbol); row && row->position == info.time_position)
            throw InputError(where + ": " + row->symbol + " is the time, which the base study's time grid gives; "
                                                          "an element's own time is its age");
        if (const auto row = find_row(info, symbol)) {
            // Null for an input that is not random, which therefore cannot be fitted to a survey.
            const RandomInput* random = base_.random_at(row->position);
            if (random != nullptr && random->fit != nullptr)
                throw InputError(where + ": " + symbol + " is fitted to a survey in " + base_.file +
                                 "; an element cannot change what the survey found");
        }
        try {
            return find_design_variable(base_, name, where);
        } catch (const InputError& e) {
            // The lookup lists only what the model offers, so the fixed keys are added for someone
            // who misspelt one of those.
            throw InputError(std::string(e.what()) + "; besides the inputs: " + element_key_list);
        }
    }

    // For cells that the caller has found not to be empty. The text in what completes the message
    // after "expected".
    double number(const CsvRow& row, std::size_t c, const std::string& what) const
    {
        const std::string& text = row.fields[c];
        const NumberText n = parse_number(text);
        if (n.problem != NumberText::Problem::none)
            fail(row.line, "column " + csv_.rows.front().fields[c] + ": " + number_problem(text, n.problem) +
                               "; expected " + what);
        // Text can parse without a problem and still give an infinity or a NaN, which the range
        // checks and the model should not meet.
        if (!std::isfinite(n.value))
            fail(row.line, "column " + csv_.rows.front().fields[c] + ": " + text + " is not finite; expected " + what);
        return n.value;
    }

    // Needs read_header to have run, since it takes the meaning of each cell from column_kinds_.
    Element read_row(const CsvRow& row) const
    {
        const std::vector<std::string>& header = csv_.rows.front().fields;
        // Checked first because the loop below indexes the row's fields by the header's columns.
        if (row.fields.size() != header.size())
            fail(row.line, std::to_string(row.fields.size()) + " fields where the header has " +
                               std::to_string(header.size()));
        Element e;
        e.line = row.line;
        // Used when the column is absent or its cell is empty: the element then serves to the end
        // of the base study's grid.
        e.service_life = base_.time.end;
        // One empty slot per input column; a slot left empty stands for the base study's value.
        e.inputs.resize(table_.input_columns.size());
        const double start = base_.time.start, end = base_.time.end;
        bool aged = false;
        for (std::size_t c = 0; c < header.size(); ++c) {
            const std::string& cell = row.fields[c];
            const int kind = column_kinds_[c];
            if (kind < 0) {
                // The same formula undoes the encoding: kind -2 gives -1 - (-2) = 1, the second
                // input column.
                if (!cell.empty())
                    e.inputs[static_cast<std::size_t>(-1 - kind)] = number(row, c, "a number, or nothing for the "
                                                                                   "base study's value");
                continue;
            }
            const std::string key = element_keys[kind];
            if (key == "id") {
                // An empty id is refused here as well, although an empty cell is accepted in the
                // other columns.
                if (!valid_element_id(cell))
                    fail(row.line, "column id: \"" + cell + "\" cannot name an element's folder; expected letters, "
                                   "digits, '-', '_' and '.', not starting with '.', at most " +
                                       std::to_string(max_id_length) + " characters");
                e.id = cell;
            } else if (key == "age") {
                if (cell.empty())
                    continue;
                e.age = number(row, c, "the element's age today in years");
                aged = true;
                // Both ends of the grid are allowed. With a grid from 0 to 100, an age of 100
                // passes and 101 is told to extend time.end.
                if (e.age < start || e.age > end)
                    fail(row.line, "column age: " + quoted_number(e.age) + " years lies outside the base study's time "
                                   "grid (" + quoted_number(start) + " to " + quoted_number(end) + "); " +
                                       (e.age > end ? "extend time.end to reach it" : "start time.start at it or earlier"));
            } else if (key == "service_life") {
                if (cell.empty())
                    continue;
                e.service_life = number(row, c, "the element's service life in years");
                // The test against zero is needed besides the grid's start: a grid that starts at
                // 0 contains 0, but a service life of 0 is refused.
                if (!(e.service_life > 0.0) || e.service_life < start || e.service_life > end)
                    fail(row.line, "column service_life: " + quoted_number(e.service_life) +
                                       " years must be greater than 0 and within the base study's time grid (" +
                                       quoted_number(start) + " to " + quoted_number(end) + "); " +
                                       (e.service_life > end ? "extend time.end to reach it"
                                                             : "start time.start at it or earlier"));
            } else if (key == "evidence_file") {
                // Kept as written; element_study resolves it against the table's folder and reads
                // the file.
                e.evidence_file = cell;
            } else if (!cell.empty()) {
                (key == "x" ? e.x : e.y) = number(row, c, "where the element stands, a number");
            }
        }
        // Pf today is read from the grid: a grid that starts later has none.
        if (!aged && start > 0.0)
            fail(row.line, "an element without an age is new today (0 years), before the base study's time grid, "
                           "which starts at " + quoted_number(start) + " years; give its age or start time.start at 0");
        // The header check covers the columns, this one the cells: a row may leave both empty, but
        // not just one.
        if (table_.located && e.x.has_value() != e.y.has_value())
            fail(row.line, "x and y give where an element stands: give both or neither");
        return e;
    }

    CsvText csv_;
    const Study& base_;
    ElementTable table_;
    // Per column: the index into element_keys, or -1 - the input column's
    // index.
    std::vector<int> column_kinds_;
};

}  // namespace

// The id becomes a folder name. Path separators are not among the accepted characters, and
// refusing a leading dot rules out "." and ".." along with hidden names. The explicit ranges
// accept ASCII letters only, whatever the locale.
bool valid_element_id(std::string_view id)
{
    if (id.empty() || id.size() > max_id_length || id.front() == '.')
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

// The reader lives only for this call, so the base study need not outlive it on the reader's
// account.
ElementTable parse_element_table(std::string_view text, const std::string& name, const Study& base)
{
    return ElementReader(text, name, base).read();
}

}  // namespace dur::host
