// CSV fields as RFC 4180 has them, read and written: quoted fields (as R
// and spreadsheets write headers and names), doubled quotes, and every text
// durhost writes read back as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/csv_fields.h"
#include "study/survey_column.h"

namespace dur::test {
namespace {

TEST(CsvFields, ReadsQuotedAndPlainFields)
{
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {" a , b ,", {"a", "b", ""}},
        {"\"bay\",\"cover\"", {"bay", "cover"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"no\"\"\",1", {"say \"no\"", "1"}},
        {"  \"x\"  ,\"\"", {"x", ""}},
        {"\"unterminated, to the end", {"unterminated, to the end"}},
        {"1.5,\"2.5\"", {"1.5", "2.5"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::csv_fields(c.line), c.fields) << c.line;
}

TEST(CsvFields, WhatIsWrittenReadsBackAsItWas)
{
    const std::string texts[] = {"plain",          "a,b.toml",      "say \"no\"", " leading", "trailing\t",
                                 "two\nlines",     "",              "\"",         "x,\"y\",z", "UTF-8 é, ü"};
    for (const std::string& text : texts) {
        const std::string line = host::csv_field(text) + "," + host::csv_field("next");
        if (text.find('\n') != std::string::npos) {
            // A line break stays inside the quotes: the file's reader takes
            // its lines apart first, so only the quoting is checked here.
            EXPECT_EQ(host::csv_field(text), "\"two\nlines\"");
            continue;
        }
        EXPECT_EQ(host::csv_fields(line), (std::vector<std::string>{text, "next"})) << line;
    }
    EXPECT_EQ(host::csv_field("plain"), "plain");
}

// OWASP's CSV injection: a cell a spreadsheet would run as a formula is
// written as text, after an apostrophe; any other text as it was.
TEST(CsvFields, NoTextIsWrittenAsAFormula)
{
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"a=1", "a=1"},
        {"deck 45 = cover", "deck 45 = cover"},
        {"'quoted", "'quoted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(host::csv_field(c.text), c.written);
        const char first = host::csv_fields(host::csv_field(c.text)).front().front();
        EXPECT_TRUE(first != '=' && first != '+' && first != '-' && first != '@' && first != '\t');
    }
}

// A survey as R's write.csv leaves it: every header and name quoted.
TEST(CsvFields, ASurveyWithQuotedHeadersIsRead)
{
    std::string text = "\"\",\"cover\",\"site\"\n";
    const std::vector<double> covers = {0.045, 0.041, 0.052, 0.047, 0.039};
    for (std::size_t i = 0; i < covers.size(); ++i)
        text += "\"" + std::to_string(i + 1) + "\"," + std::to_string(covers[i]) + ",\"B0" + std::to_string(i) + "\"\n";
    const host::SurveyColumn column = host::read_survey_column(text, "s.csv", "cover");
    EXPECT_EQ(column.values, covers);
}

}  // namespace
}  // namespace dur::test
