// Screening and sanitising, on small tables that show each rule.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "frame/run_export.h"
#include "frame/sanitise_inputs.h"
#include "frame/screen_inputs.h"
#include "reference_vectors.h"

namespace dur::test {
namespace {

// Checks input screening from single values up to whole vectors: `breaks_rule` judges one value,
// `screen_inputs` walks a table and gathers a message for each failing row in an `ErrorReport`,
// and `sanitise_inputs` changes values in place. The last tests hold the quick compile-time test
// of a contract against the exact one, which may be stricter in one direction only. Table
// positions count from 1, so position p is element p - 1 of the vector.
struct RuleCase {
    double value;
    InputRule rule;
    bool reported_by_mirkast;      // NaN accepted
    bool reported_by_carbonation;  // NaN reported
};

// The values sit at the edges of each rule. -0.0 compares equal to 0.0, so it passes NonNegative
// and breaks Positive; infinity breaks Percent alone; Percent admits both 0 and 100. The two
// expected columns differ only in the NaN rows.
const RuleCase rule_cases[] = {
    // value    rule                    chloride  carbonation
    { 0.0,      InputRule::NonNegative, false,    false},
    {-0.0,      InputRule::NonNegative, false,    false},
    { 1e-300,   InputRule::NonNegative, false,    false},
    {-1e-300,   InputRule::NonNegative, true,     true },
    { inf,      InputRule::NonNegative, false,    false},
    {-inf,      InputRule::NonNegative, true,     true },
    { nan,      InputRule::NonNegative, false,    true },
    { 0.0,      InputRule::Positive,    true,     true },
    {-0.0,      InputRule::Positive,    true,     true },
    { 1e-300,   InputRule::Positive,    false,    false},
    { inf,      InputRule::Positive,    false,    false},
    {-inf,      InputRule::Positive,    true,     true },
    { nan,      InputRule::Positive,    false,    true },
    { 0.0,      InputRule::Percent,     false,    false},
    {-0.0,      InputRule::Percent,     false,    false},
    { 100.0,    InputRule::Percent,     false,    false},
    { 100.0001, InputRule::Percent,     true,     true },
    {-0.5,      InputRule::Percent,     true,     true },
    { inf,      InputRule::Percent,     true,     true },
    {-inf,      InputRule::Percent,     true,     true },
    { nan,      InputRule::Percent,     false,    true },
};

TEST(BreaksRule, FollowsEachPluginsNanPolicy)
{
    for (const RuleCase& c : rule_cases) {
        SCOPED_TRACE(describe(c.value) + " rule " + std::to_string(static_cast<int>(c.rule)));
        EXPECT_EQ(breaks_rule(c.value, c.rule, NanPolicy::accept), c.reported_by_mirkast);
        EXPECT_EQ(breaks_rule(c.value, c.rule, NanPolicy::report), c.reported_by_carbonation);
    }
}

struct FormatCase {
    ScreenedInput row;
    const char* message;
};

const FormatCase format_cases[] = {
    {{7, "unit content of water", InputRule::NonNegative},
     "7. variable \"unit content of water\" is not correct (cannot be negative), "},
    {{5, "unit content of cement", InputRule::Positive},
     "5. variable \"unit content of cement\" is not correct (cannot be negative nor zero), "},
    {{4, "relative humidity", InputRule::Percent},
     "4. variable \"relative humidity\" is not correct (must be in the range 0-100), "},
    {{13, "spec. gravity of aggr. III", InputRule::Positive},
     "13. variable \"spec. gravity of aggr. III\" is not correct (cannot be negative nor zero), "},
};

TEST(ScreenInputs, FormatsEachRulesMessageExactly)
{
    for (const FormatCase& c : format_cases) {
        // The vector ends at the row's own position: position 7 gives seven elements and the rule
        // reads the last. -1.0 breaks all three rules, so one value serves every case.
        std::vector<double> inputs(static_cast<std::size_t>(c.row.position), -1.0);
        ErrorReport report;
        screen_inputs(inputs.data(), std::span(&c.row, 1), NanPolicy::report, report);
        ASSERT_TRUE(report.flagged);
        // Building the string from `length` checks the count together with the text; the next line
        // checks that the NUL stands right after it.
        EXPECT_EQ(std::string(report.text, report.length), c.message);
        EXPECT_EQ(report.text[report.length], '\0');
    }
}

const ScreenedInput gapped_table[] = {
    {2, "b", InputRule::NonNegative},
    {4, "d", InputRule::Positive},
    {9, "i", InputRule::Percent},
};

TEST(ScreenInputs, ReportsEveryFailingRowInAscendingOrderWithPositionGaps)
{
    // 1.0 meets all three rules, so only the elements changed below can be reported.
    std::vector<double> inputs(9, 1.0);
    inputs[1] = -2.0;   // position 2
    inputs[3] = 0.0;    // position 4
    inputs[8] = 101.0;  // position 9
    ErrorReport report;
    screen_inputs(inputs.data(), gapped_table, NanPolicy::report, report);
    EXPECT_TRUE(report.flagged);
    // Each message opens with the row's position, not its index in the table, and ends in a comma
    // and a space, so messages join with nothing added between them.
    EXPECT_EQ(std::string(report.text, report.length),
              "2. variable \"b\" is not correct (cannot be negative), "
              "4. variable \"d\" is not correct (cannot be negative nor zero), "
              "9. variable \"i\" is not correct (must be in the range 0-100), ");
}

TEST(ScreenInputs, AdmissibleVectorLeavesTheBufferUntouched)
{
    std::vector<double> inputs(9, 1.0);
    ErrorReport report;
    // The report starts out stale on purpose: screening must itself reset `length` and `flagged`,
    // so that a report can be used again, yet leave the text alone.
    std::memset(report.text, 'Z', sizeof report.text);
    report.length = 77;
    report.flagged = true;
    screen_inputs(inputs.data(), gapped_table, NanPolicy::report, report);
    EXPECT_FALSE(report.flagged);
    EXPECT_EQ(report.length, 0u);
    // Nothing cleared or formatted: the admissible path does not pay for it.
    EXPECT_EQ(std::string(report.text, 16), std::string(16, 'Z'));
}

TEST(ScreenInputs, StopsAtTheBufferWithoutOverrunning)
{
    // A name long enough that three messages overflow 5000 characters.
    const std::string long_name(2400, 'n');
    // Each message comes to 2452 characters: 13 before the name, 2400 for it and 39 after. Two
    // take 4904 and fit in 5000; the third does not.
    const ScreenedInput table[] = {
        {1, long_name.c_str(), InputRule::NonNegative},
        {2, long_name.c_str(), InputRule::NonNegative},
        {3, long_name.c_str(), InputRule::NonNegative},
    };
    const double inputs[] = {-1.0, -1.0, -1.0};
    ErrorReport report;
    screen_inputs(inputs, table, NanPolicy::accept, report);
    EXPECT_TRUE(report.flagged);
    // The last byte is kept for the NUL. The third message is cut part way, not dropped whole,
    // which would have left the length at 4904.
    EXPECT_EQ(report.length, ErrorReport::capacity - 1);
    EXPECT_EQ(report.text[report.length], '\0');
}

struct SanitiseCase {
    double before;
    double after;
};

const SanitiseCase sanitise_cases[] = {
    {-3.5,   0.0},
    { nan,   0.0},
    {-inf,   0.0},
    {-0.0,  -0.0},  // not below zero: stays negative zero
    { inf,   inf},
    { 0.0,   0.0},
    { 120.0, 120.0},
};

// Sanitising does not enforce the rule: 120.0 stays under Percent and 0.0 stays under Positive,
// though both break it. Only values below zero and NaN change.
TEST(SanitiseInputs, ZeroesNegativeAndNanWhateverTheRule)
{
    for (const InputRule rule : {InputRule::NonNegative, InputRule::Positive, InputRule::Percent}) {
        for (const SanitiseCase& c : sanitise_cases) {
            SCOPED_TRACE(describe(c.before));
            const ScreenedInput row[] = {{2, "x", rule}};
            // The neighbours are negative, so a write to the wrong position, or to every element,
            // would show.
            double inputs[] = {-7.0, c.before, -9.0};
            sanitise_inputs(inputs, row);
            // Compared by bits because -0.0 == 0.0 holds: -3.5 and NaN must become positive zero,
            // while -0.0 must keep its sign.
            EXPECT_EQ(bits(inputs[1]), bits(c.after));
            EXPECT_EQ(inputs[0], -7.0);  // positions without a row stay
            EXPECT_EQ(inputs[2], -9.0);
        }
    }
}

}  // namespace
}  // namespace dur::test

namespace dur::test {
namespace {

// The quick test of the common call against the exact test of every row:
// it may send an admissible vector on (a -0.0, or a NaN with its sign set
// under the accepting policy), never let a reportable one through. Tables
// with gaps, an unscreened row and an odd last position.
constexpr ScreenedInput mixed_rows[] = {
    {1, "a", InputRule::NonNegative}, {2, "b", InputRule::Positive},    {3, "c", InputRule::Percent},
    {5, "d", InputRule::NonNegative}, {6, "e", InputRule::Unscreened},  {7, "f", InputRule::Positive},
};
constexpr ScreenedInput non_negative_rows[] = {
    {2, "a", InputRule::NonNegative}, {3, "b", InputRule::NonNegative}, {6, "c", InputRule::NonNegative},
};
// The contracts are template arguments taken by reference, so they need static storage, and
// constexpr lets the row count be used at compile time.
constexpr ExportContract mixed_report{mixed_rows, NanPolicy::report, true, "x.txt", LogSharing::shared};
constexpr ExportContract mixed_accept{mixed_rows, NanPolicy::accept, false, "x.txt", LogSharing::exclusive};
constexpr ExportContract sign_accept{non_negative_rows, NanPolicy::accept, false, "x.txt", LogSharing::exclusive};

// Places each of the 17 special values at each of the 7 positions, 119 vectors in all. The other
// elements are 50.0, which meets every rule, so the outcome rests on the one value placed.
template <const ExportContract& contract>
void check_quick_test_against_exact(const char* name)
{
    // 5e-324 is the smallest positive double and 100.0000000000001 lies just above the Percent
    // limit, so a test that rounds or flushes tiny values to zero would be caught.
    const double specials[] = {0.0,   -0.0,  5e-324, -5e-324, 1e-300, -1e-300, 1.0,  -1.0, 99.99, 100.0,
                               100.0000000000001, 1e300, -1e300, inf, -inf, nan, -nan};
    constexpr std::size_t length = 7;
    for (std::size_t p = 0; p < length; ++p)
        for (double value : specials) {
            std::vector<double> v(length, 50.0);
            v[p] = value;
            // The index sequence has one index for each row of the contract, so the exact test
            // covers the whole table.
            const bool exact = detail::any_row_breaks<contract>(
                v.data(), std::make_index_sequence<contract.inputs.size()>{});
            const bool quick = detail::may_break_a_rule<contract>(v.data());
            SCOPED_TRACE(std::string(name) + ": position " + std::to_string(p + 1) + " = " + describe(value));
            if (exact) {
                EXPECT_TRUE(quick);
            } else if (quick) {
                // `signbit` sees the sign of -0.0 and of a NaN, which a comparison with zero would
                // miss.
                EXPECT_TRUE(std::signbit(value)) << "an admissible value sent on without its sign set";
            }
        }
}

TEST(QuickScreen, NeverPassesAVectorThatTheExactTestReports)
{
    // `mixed_accept` cannot be checked this way: its quick test sends on every vector, so an
    // admissible 1.0, with no sign set, would fail the check above.
    check_quick_test_against_exact<mixed_report>("mixed rules, NaN reported");
    check_quick_test_against_exact<sign_accept>("non-negative rows, NaN accepted");
}

TEST(QuickScreen, SendsOnNoOrdinaryAdmissibleVector)
{
    // Ordinary admissible vectors take the common path.
    std::vector<double> v(7, 50.0);
    EXPECT_FALSE(detail::may_break_a_rule<mixed_report>(v.data()));
    // No plug-in accepts NaN beside other rules than x >= 0: such a table
    // has no quick test, and every call takes the exact one.
    EXPECT_TRUE(detail::may_break_a_rule<mixed_accept>(v.data()));
    EXPECT_FALSE(detail::may_break_a_rule<sign_accept>(v.data()));
    v[3] = -1.0;  // position 4: not in the table
    v[5] = nan;   // position 6: unscreened
    // Both values would break a rule if one applied to them, so the quick test must leave out gaps
    // and unscreened rows, not just look at the whole vector.
    EXPECT_FALSE(detail::may_break_a_rule<mixed_report>(v.data()));
}

}  // namespace
}  // namespace dur::test
