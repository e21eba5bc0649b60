// Text written into files that promise UTF-8: well-formed sequences pass as
// they are, every other byte becomes U+FFFD.
#include <string>

#include <gtest/gtest.h>

#include "platform/utf8_text.h"

namespace dur::test {
namespace {

struct Utf8Case {
    const char* what;
    std::string given;
    std::string written;
};

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8Text, ReplacesWhatIsNotWellFormed)
{
    // The boundaries are those of the Unicode Standard, Table 3-7.
    const Utf8Case cases[] = {
        {"ASCII", "study.toml", "study.toml"},
        {"two bytes", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"three bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a Latin-1 e acute", "caf\xE9.toml", "caf" + fffd + ".toml"},
        {"a stray continuation byte", "a\x80" "b", "a" + fffd + "b"},
        {"an overlong slash", "\xC0\xAF", fffd + fffd},
        {"an overlong three-byte form", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"a surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"a sequence cut at the end", "ab\xE2\x82", "ab" + fffd + fffd},
        {"a lead byte never used", "\xFF", fffd},
        {"a NUL byte is text", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(host::valid_utf8(c.given), c.written) << c.what;
}

}  // namespace
}  // namespace dur::test
