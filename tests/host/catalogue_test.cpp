// durhost's catalogue and the plug-ins agree on every input because they read
// the same tables: the layouts, the screening tables and the log names are
// one set of data, shown here by address and by what the plug-ins log.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "carbonation_layout.h"
#include "plugins/catalogue.h"
#include "chloride_layout.h"
#include "plugin_library.h"
#include "reference_vectors.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

using host::ExportInfo;

// The plug-in's own tables behind each export of the catalogue.
struct PluginTables {
    const char* export_name;
    std::span<const InputRow> layout;
    std::span<const ScreenedInput> screened;
    const char* log;
};

const PluginTables plugin_tables[] = {
    {"Mirkast_xCl", chloride::layout, chloride::depth_inputs, chloride::depth_log},
    {"Mirkast_ti", chloride::layout, chloride::initiation_time_inputs, chloride::initiation_time_log},
    {"dorvela_xc", carbonation::layout, carbonation::screened_inputs, carbonation::model_a_log},
    {"dorvela_ti", carbonation::layout, carbonation::screened_inputs, carbonation::model_a_log},
    {"dorvelb_xc", carbonation::layout, carbonation::screened_inputs, carbonation::model_b_log},
    {"dorvelb_ti", carbonation::layout, carbonation::screened_inputs, carbonation::model_b_log},
};

TEST(Catalogue, LayoutsAndLogNamesAreThePluginsOwnTables)
{
    ASSERT_EQ(host::exports().size(), std::size(plugin_tables));
    for (const PluginTables& p : plugin_tables) {
        const ExportInfo* info = host::find_export(p.export_name);
        ASSERT_NE(info, nullptr) << p.export_name;
        EXPECT_EQ(info->layout.data(), p.layout.data()) << p.export_name;
        EXPECT_EQ(info->layout.size(), p.layout.size()) << p.export_name;
        EXPECT_EQ(info->log, p.log) << p.export_name;
        EXPECT_EQ(info->screened.data(), p.screened.data()) << p.export_name;
        EXPECT_EQ(info->screened.size(), p.screened.size()) << p.export_name;
        // Every screened row quotes the layout's own message text.
        for (const ScreenedInput& checked : p.screened) {
            const InputRow& row = info->layout[static_cast<std::size_t>(checked.position - 1)];
            EXPECT_EQ(checked.name, row.message) << p.export_name << " position " << checked.position;
            EXPECT_EQ(checked.rule, row.rule) << p.export_name << " position " << checked.position;
        }
    }
}

// The reference values are the worked examples' mixes, kept independently in
// the tests.
TEST(Catalogue, ReferenceValuesAreTheWorkedExamples)
{
    for (std::size_t k = 0; k < chloride::layout.size(); ++k)
        EXPECT_EQ(chloride::layout[k].reference, chloride_reference[k]) << chloride::layout[k].symbol;
    for (std::size_t k = 0; k < carbonation::layout.size(); ++k)
        EXPECT_EQ(carbonation::layout[k].reference, carbonation_reference[k]) << carbonation::layout[k].symbol;
}

// What the built plug-ins write agrees with the catalogue: each screened
// position, made inadmissible alone, is reported under the catalogue's
// message name in the catalogue's log.
struct LogTail {
    std::size_t lines = 0;
    std::string last;
};

LogTail read_log(const char* name)
{
    LogTail tail;
    std::ifstream log(name);
    std::string line;
    while (std::getline(log, line)) {
        tail.last = line;
        ++tail.lines;
    }
    return tail;
}

TEST(Catalogue, PluginsLogWhatTheCatalogueSays)
{
    for (const PluginTables& p : plugin_tables) {
        ScratchDir scratch;
        const ExportInfo& info = *host::find_export(p.export_name);
        PluginLibrary library(plugin_path(info.plugin));
        const auto f = library.bind(info.name);
        std::size_t expected_lines = 0;
        for (const ScreenedInput& checked : p.screened) {
            std::vector<double> v = host::reference_vector(info);
            v[static_cast<std::size_t>(checked.position - 1)] = -1.0;
            f(0, v.data());
            ++expected_lines;
            const LogTail tail = read_log(info.log);
            ASSERT_EQ(tail.lines, expected_lines) << info.name << " position " << checked.position;
            const InputRow& row = info.layout[static_cast<std::size_t>(checked.position - 1)];
            const std::string quoted = std::to_string(row.position) + ". variable \"" + row.message + "\"";
            EXPECT_EQ(tail.last.rfind(quoted, 0), 0u) << info.name << ": " << tail.last;
        }
        // Nothing reports the rows the export leaves unscreened.
        std::vector<double> v = host::reference_vector(info);
        for (const InputRow& row : info.layout)
            if (row.rule == InputRule::Unscreened)
                v[static_cast<std::size_t>(row.position - 1)] = -1.0;
        f(0, v.data());
        EXPECT_EQ(read_log(info.log).lines, expected_lines) << info.name;
    }
}

}  // namespace
}  // namespace dur::test
