// A check against a published or closed-form result, or against an
// independent implementation that the test runs itself: an EXPECT_NEAR that
// also says where the expected value comes from and what is computed.
// Where DUR_VERIFICATION_LOG names a file, each check is appended to it as
// one JSON line (kind, source, what, expected, obtained, tolerance, pass),
// from which the manual's verification page is made (docs/_tools).
#ifndef TESTS_PUBLISHED_CHECK_H
#define TESTS_PUBLISHED_CHECK_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace dur::test {

inline std::string json_text(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

inline void log_check(const char* kind, const std::string& source, const std::string& what, double expected,
                      double obtained, double tolerance)
{
    const char* log = std::getenv("DUR_VERIFICATION_LOG");
    if (log == nullptr || *log == '\0')
        return;
    const bool pass = std::abs(obtained - expected) <= tolerance;
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "\"expected\": %.17g, \"obtained\": %.17g, \"tolerance\": %.3g", expected,
                  obtained, tolerance);
    const std::string line = "{\"kind\": " + json_text(kind) + ", \"test\": " +
                             json_text(std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                                       "." + ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                             ", \"source\": " + json_text(source) + ", \"what\": " + json_text(what) + ", " + numbers +
                             ", \"pass\": " + (pass ? "true" : "false") + "}\n";
    // One write of one line, appended: the tests of several processes share
    // the file.
    if (std::FILE* f = std::fopen(log, "a")) {
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
}

inline void expect_published(const std::string& source, const std::string& what, double expected, double obtained,
                             double tolerance)
{
    EXPECT_NEAR(obtained, expected, tolerance) << what << " (" << source << ")";
    log_check("published", source, what, expected, obtained, tolerance);
}

// `independent`: what the test's own implementation of the same model, with
// draws or quadrature of its own, gives; `source` says what it is.
inline void expect_independent(const std::string& source, const std::string& what, double independent,
                               double obtained, double tolerance)
{
    EXPECT_NEAR(obtained, independent, tolerance) << what << " (" << source << ")";
    log_check("independent", source, what, independent, obtained, tolerance);
}

}  // namespace dur::test

#endif
