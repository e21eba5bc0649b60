/*
 * Turns the [member] table of a study into a checked Member: the grid of square cells, the random
 * inputs that vary over it, their correlation, the number of realisations and the thresholds of
 * extent. read_member_table makes one MemberReader for the table; its read() refuses unknown keys
 * and a study with evidence, then fills member_ key by key and moves it out. The first bad value
 * throws InputError, so no half-read Member reaches the caller. The study must already hold its
 * random inputs, evidence, export and time grid, since the checks look into them.
 */
#include <algorithm>
#include <cmath>

#include "platform/host_error.h"
#include "platform/number_text.h"
#include "platform/toml_document.h"
#include "study/member_table.h"
#include "study/study_file.h"
#include "study/study_keys.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

// One method per key; each checks what it reads.
class MemberReader {
public:
    MemberReader(const toml::table& table, const Study& study) : table_(table), study_(study)
    {
        member_.line = line_of(table);
    }

    // Works once per reader, since the result is moved out at the end. The order of the reads
    // decides which of several mistakes is reported.
    Member read()
    {
        // A misspelt optional key would otherwise leave its default standing unnoticed. A key that
        // a read method learns must be in this list too, or it is refused here before it is read.
        const std::vector<const char*> known = study_keys_of("member");
        for (const auto& [key, node] : table_)
            if (std::find(known.begin(), known.end(), key.str()) == known.end())
                fail(node, "unknown key \"" + std::string(key.str()) + "\" in [member] (expected " +
                               join_names(known) + ")");
        if (!study_.evidence.empty())
            fail(table_, "a [member] study takes no evidence: updating a member by what an inspection found "
                         "over its surface is not done yet; run the member and the updated point study apart");
        read_size();
        read_fields();
        read_correlation();
        read_realisations();
        read_thresholds();
        read_method();
        return std::move(member_);
    }

private:
    // Does not return, so callers use a pointer or an optional after its check without an else
    // branch.
    [[noreturn]] void fail(const toml::node& at, const std::string& what) const
    {
        throw InputError(study_.file + ":" + std::to_string(line_of(at)) + ": " + what);
    }

    // A missing key has no line of its own, so the message points at the table.
    const toml::node& required(const char* key) const
    {
        const toml::node* n = table_.get(key);
        if (n == nullptr)
            fail(table_, std::string("[member] needs ") + key);
        return *n;
    }

    // A TOML integer is taken too, so length = 12 reads as 12.0. TOML can spell inf and nan; both
    // are refused here, before they reach the grid.
    double number(const toml::node& n, const std::string& key) const
    {
        const auto v = n.value<double>();
        if (!v || !std::isfinite(*v))
            fail(n, key + " must be a finite number");
        return *v;
    }

    // The cells along a side of `extent` metres: a whole number of them.
    std::size_t cells_along(const toml::node& at, const char* side, double extent, double cell) const
    {
        // Rounds, then compares back in metres, because a quotient such as 0.3 / 0.1 is not
        // exactly 3 in binary. 10 m in 0.3 m cells rounds 33.3 to 33, which covers 9.9 m: 0.1 m
        // off, far beyond the 1e-8 m allowed, so it is refused.
        const double count = std::round(extent / cell);
        if (!(std::abs(count * cell - extent) <= 1e-9 * extent))
            fail(at, std::string("the member's ") + side + " " + quoted_number(extent) +
                         " m is not a whole number of " + quoted_number(cell) + " m cells");
        // Checked while still a double: converting a value too large for std::size_t would be
        // undefined.
        if (!(count <= static_cast<double>(max_member_cells)))
            fail(at, std::string("the member's ") + side + " holds more than " + std::to_string(max_member_cells) +
                         " cells");
        return static_cast<std::size_t>(count);
    }

    void read_size()
    {
        const toml::node& length = required("length");
        member_.length = number(length, "length");
        if (!(member_.length > 0.0))
            fail(length, "length must be greater than 0 (metres)");
        const toml::node* width = table_.get("width");
        if (width != nullptr) {
            member_.width = number(*width, "width");
            if (!(member_.width >= 0.0))
                fail(*width, "width must be 0 (a line: a beam, a pile) or greater (metres)");
        }
        const toml::node& cell = required("cell");
        const double side = number(cell, "cell");
        if (!(side > 0.0))
            fail(cell, "cell must be greater than 0 (metres, the side of a square cell)");
        // Comes before cells_along so that a cell too large gets a message of its own; there, 0.4
        // m in 1 m cells would round to 0 cells and be called not whole. The slack matches the
        // tolerance of cells_along, so a cell that equals the side but for rounding passes as one
        // cell.
        if (side > member_.length * (1.0 + 1e-9) || (member_.width > 0.0 && side > member_.width * (1.0 + 1e-9)))
            fail(cell, "a cell of " + quoted_number(side) + " m is larger than the member (" +
                           quoted_number(member_.length) +
                           (member_.width > 0.0 ? " x " + quoted_number(member_.width) : std::string()) + " m)");
        FieldGrid& grid = member_.covariance.grid;
        grid.spacing = side;
        grid.columns = cells_along(length, "length", member_.length, side);
        // A width above 0 can only have come from the key, so the pointer is not null where it is
        // dereferenced. A line gets one row, since 0 rows would leave it without cells.
        grid.rows = member_.width > 0.0 ? cells_along(*width, "width", member_.width, side) : 1;
        // Each side may pass alone and the product still be too large: 2000 x 1000 is 2,000,000
        // cells, above the 1,048,576 allowed. Multiplying as doubles keeps the product from
        // wrapping.
        if (!(static_cast<double>(grid.columns) * static_cast<double>(grid.rows) <=
              static_cast<double>(max_member_cells)))
            fail(cell, std::to_string(grid.columns) + " x " + std::to_string(grid.rows) +
                           " cells are too many: a member holds at most " + std::to_string(max_member_cells) +
                           " cells; take larger cells");
    }

    void read_fields()
    {
        const toml::node& n = required("fields");
        const toml::array* list = n.as_array();
        if (list == nullptr || list->empty())
            fail(n, "fields must be a list of the random inputs that vary over the member, [\"cover\", ...]");
        for (const toml::node& entry : *list) {
            const auto symbol = entry.value<std::string>();
            if (!symbol)
                fail(entry, "fields must be a list of names of random inputs");
            const auto it = std::find_if(study_.random.begin(), study_.random.end(),
                                         [&](const RandomInput& r) { return *symbol == r.row.symbol; });
            if (it == study_.random.end()) {
                JoinedNames names;
                for (const RandomInput& r : study_.random)
                    names.add(r.row.symbol);
                fail(entry, "the field \"" + *symbol + "\" is not a random input of the study (random: " +
                                (names.empty() ? std::string("none") : names.text()) + ")");
            }
            const std::size_t index = study_.index_of(*it);
            // is_field searches the indices gathered so far and needs no sorted order, so it works
            // while the list is still growing.
            if (member_.is_field(index))
                fail(entry, "the field \"" + *symbol + "\" is named twice");
            member_.fields.push_back(index);
        }
        // Member holds its field indices in ascending order, so the order of the names in the
        // study file has no effect.
        std::sort(member_.fields.begin(), member_.fields.end());
    }

    void read_correlation()
    {
        if (const toml::node* n = table_.get("correlation")) {
            const auto name = n->value<std::string>();
            // A value that is not a string and an unknown name both end as no kind, with the same
            // message. Without the key, the kind that FieldCovariance starts with stands.
            const auto kind = name ? find_field_correlation(*name) : std::nullopt;
            if (!kind)
                fail(*n, "correlation must be \"exponential\" or \"gaussian\"");
            member_.covariance.kind = *kind;
        }
        const toml::node& n = required("correlation_length");
        member_.covariance.length = number(n, "correlation_length");
        if (!(member_.covariance.length > 0.0))
            fail(n, "correlation_length must be greater than 0 (metres)");
    }

    void read_realisations()
    {
        const toml::node* n = table_.get("realisations");
        if (n != nullptr) {
            const auto v = n->value<std::int64_t>();
            // Testing for less than 2 first keeps a negative number from becoming a huge unsigned
            // one in the cast.
            if (!v || *v < 2 || static_cast<std::uint64_t>(*v) > max_member_counts)
                fail(*n, "realisations must be a whole number, at least 2 and at most " +
                             std::to_string(max_member_counts));
            member_.realisations = static_cast<std::size_t>(*v);
        }
        const bool timed = study_.export_info->kind != ResultKind::limit_state;
        const std::size_t times = timed ? study_.time.times().size() : 1;
        // Dividing the limit avoids an overflow of the product; it needs at least one time. With
        // 101 times, 25,000,000 / 101 allows 247,524 realisations. The default of 1000 is checked
        // as well and fails from 25,001 times on; with no key to point at, the message then takes
        // the table's line.
        if (member_.realisations > max_member_counts / times)
            fail(n != nullptr ? *n : static_cast<const toml::node&>(table_),
                 std::to_string(member_.realisations) + " realisations at " + std::to_string(times) +
                     " times are too many to keep: at most " + std::to_string(max_member_counts / times) +
                     " at this grid");
    }

    void read_thresholds()
    {
        const toml::node* n = table_.get("extent_thresholds");
        if (n == nullptr)
            return;
        const toml::array* list = n->as_array();
        const std::string expected = "extent_thresholds must be a list of shares of the member between 0 and 1, "
                                     "[0.01, 0.05, 0.10]";
        if (list == nullptr || list->empty())
            fail(*n, expected);
        // The defaults go first; otherwise a listed 0.05 would meet the default 0.05 and be called
        // a duplicate.
        member_.extent_thresholds.clear();
        for (const toml::node& entry : *list) {
            const auto v = entry.value<double>();
            if (!v || !(*v > 0.0 && *v < 1.0))
                fail(entry, expected + " (each strictly)");
            if (std::find(member_.extent_thresholds.begin(), member_.extent_thresholds.end(), *v) !=
                member_.extent_thresholds.end())
                fail(entry, "the extent threshold " + quoted_number(*v) + " is given twice");
            member_.extent_thresholds.push_back(*v);
        }
        std::sort(member_.extent_thresholds.begin(), member_.extent_thresholds.end());
    }

    void read_method()
    {
        if (const toml::node* n = table_.get("field_method")) {
            const auto name = n->value<std::string>();
            // An empty method is a valid state of Member, but only a missing key may leave it so:
            // a name that is not found fails.
            member_.method = name ? find_field_method(*name) : std::nullopt;
            if (!member_.method)
                fail(*n, "field_method must be " + field_method_list() + " (leave it out for the first that applies)");
        }
        if (const toml::node* n = table_.get("kl_variance")) {
            // Read whatever field_method says, so a bad share stops the study even where another
            // method is named.
            member_.covariance.kl_share = number(*n, "kl_variance");
            if (!(member_.covariance.kl_share > 0.0 && member_.covariance.kl_share <= 1.0))
                fail(*n, "kl_variance must be a share of the variance, greater than 0 and at most 1");
        }
    }

    const toml::table& table_;
    const Study& study_;
    Member member_;
};

}  // namespace

bool Member::is_field(std::size_t random_index) const
{
    return std::find(fields.begin(), fields.end(), random_index) != fields.end();
}

// The reader keeps references to the table and the study, so it lives only within this call.
Member read_member_table(const toml::node& node, const Study& study)
{
    const toml::table* table = node.as_table();
    if (table == nullptr)
        throw InputError(study.file + ":" + std::to_string(line_of(node)) +
                         ": member must be a table: [member] length = ..., cell = ..., fields = [...]");
    return MemberReader(*table, study).read();
}

}  // namespace dur::host
