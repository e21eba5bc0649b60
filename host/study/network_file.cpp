/*
 * Reads a network file, a small TOML table, into a checked Network. read_network loads the text
 * and hands it to parse_network, whose NetworkParser refuses unknown keys, takes the two required
 * file names and then the optional settings. The named files are not opened here; study_path and
 * elements_path resolve them against the folder of the network file. The first bad value throws
 * InputError.
 */
#include "study/network_file.h"

#include <algorithm>
#include <cmath>

#include "platform/host_error.h"
#include "platform/toml_document.h"
#include "platform/user_file.h"

namespace dur::host {
namespace {

// The message for an unknown key spells these names out again, so a new key goes in both places.
const char* const network_keys[] = {"study", "elements", "plots", "year", "horizon"};

// The largest horizon: the longest time grid a study may have is far
// shorter, so this only keeps the number sane.
constexpr double max_horizon = 10000.0;

class NetworkParser {
public:
    // The name is set before parse() runs, because fail_at puts it in front of each message.
    NetworkParser(const toml::table& root, std::string name) : root_(root) { network_.file = std::move(name); }

    Network parse()
    {
        for (const auto& [key, node] : root_)
            if (std::find(std::begin(network_keys), std::end(network_keys), key.str()) == std::end(network_keys))
                fail(node, "unknown key \"" + std::string(key.str()) +
                               "\" (expected study, elements, plots, year, horizon)");
        network_.study = file_name("study", "the base study's file (a study TOML)", network_.study_line);
        network_.elements = file_name("elements", "the elements' CSV (id and the columns that change the study)",
                                      network_.elements_line);
        read_plots();
        read_year();
        read_horizon();
        return std::move(network_);
    }

private:
    [[noreturn]] void fail(const toml::node& at, const std::string& what) const { fail_at(line_of(at), what); }
    [[noreturn]] void fail_at(int line, const std::string& what) const
    {
        throw InputError(network_.file + ":" + std::to_string(line) + ": " + what);
    }

    std::string file_name(const char* key, const std::string& what, int& line) const
    {
        const toml::node* n = root_.get(key);
        if (n == nullptr)
            fail_at(1, std::string("a network needs ") + key + " = \"FILE\": " + what);
        const auto name = n->value<std::string>();
        if (!name || name->empty())
            fail(*n, std::string(key) + " must be the name of a file: " + what);
        line = line_of(*n);
        return *name;
    }

    void read_plots()
    {
        const toml::node* n = root_.get("plots");
        if (n == nullptr)
            return;
        const auto v = n->value<std::string>();
        if (!v || (*v != "none" && *v != "all"))
            fail(*n, "plots must be \"none\" (each element's summary.json and curve.csv) or \"all\" (its plots, "
                     "report and workbook too)");
        network_.all_plots = *v == "all";
    }

    void read_year()
    {
        const toml::node* n = root_.get("year");
        if (n == nullptr)
            return;
        // value_exact takes only a TOML integer, so 2026.0 is refused. The range is checked before
        // the narrowing to int.
        const auto v = n->value_exact<std::int64_t>();
        if (!v || *v < 1 || *v > 9999)
            fail(*n, "year must be the calendar year of the elements' ages, a whole number such as 2026");
        network_.year = static_cast<int>(*v);
    }

    void read_horizon()
    {
        const toml::node* n = root_.get("horizon");
        if (n == nullptr)
            return;
        const auto v = n->value<double>();
        // A whole number such as 50 is taken as 50.0. The negated test refuses nan, the upper
        // bound inf.
        if (!v || !(*v > 0.0) || *v > max_horizon)
            fail(*n, "horizon must be the years from today that the count of elements covers, greater than 0");
        network_.horizon = *v;
    }

    const toml::table& root_;
    Network network_;
};

}  // namespace

// With the file nets/city.toml, study = "base.toml" gives nets/base.toml; an absolute name
// replaces the folder.
std::filesystem::path Network::study_path() const
{
    return std::filesystem::path(file).parent_path() / study;
}

std::filesystem::path Network::elements_path() const
{
    return std::filesystem::path(file).parent_path() / elements;
}

Network parse_network(std::string_view text, const std::string& name)
{
    // The parser keeps only a reference to the table, so both stay in one expression: a temporary
    // table lives until parse() has returned.
    return NetworkParser(parse_toml(text, name), name).parse();
}

Network read_network(const std::filesystem::path& file)
{
    // The path given here becomes Network::file, from which study_path and elements_path take
    // their folder.
    return parse_network(read_user_file(file, "a network file"), file.string());
}

}  // namespace dur::host
