/*
 * Converts between doubles and text: strtod reads, and three writers give the shortest exact form,
 * ten digits or six. Parsing returns a problem code, which number_problem() puts into words.
 */
#include "platform/number_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dur::host {

NumberText parse_number(const std::string& text)
{
    NumberText n;
    if (text.empty()) {
        n.problem = NumberText::Problem::not_a_number;
        return n;
    }
    char* end = nullptr;
    // strtod sets errno but does not clear it, so a stale ERANGE would make a plain "0" look like
    // an underflow.
    errno = 0;
    n.value = std::strtod(text.c_str(), &end);
    // "12x" stops strtod at the x, short of the end, and so is refused as a whole.
    if (end != text.c_str() + text.size()) {
        n.problem = NumberText::Problem::not_a_number;
        return n;
    }
    // ERANGE alone does not decide: a typed "inf" is infinite without it, and a subnormal such as
    // 1e-310 may raise it yet is kept.
    const bool overflow = std::isinf(n.value) && errno == ERANGE;
    const bool underflow = n.value == 0.0 && errno == ERANGE;
    if (overflow || underflow)
        n.problem = NumberText::Problem::out_of_range;
    return n;
}

std::string number_problem(const std::string& shown, NumberText::Problem problem)
{
    if (problem == NumberText::Problem::out_of_range)
        return shown + " is out of range (a double holds magnitudes from about 1e-308 to 1.8e308)";
    return shown + " is not a number";
}

std::string quoted_number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

namespace {

// How a value that is not finite is written, everywhere: "nan", "inf", "-inf".
const char* not_finite_text(double v)
{
    if (std::isnan(v))
        return "nan";
    return v > 0 ? "inf" : "-inf";
}

}  // namespace

std::string exact_number(double v)
{
    if (!std::isfinite(v))
        return not_finite_text(v);
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string format_number(double v)
{
    if (!std::isfinite(v))
        return not_finite_text(v);
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

}  // namespace dur::host
