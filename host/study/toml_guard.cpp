#include "toml_guard.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace dur::host {
namespace {

enum class State { plain, basic, literal, multi_basic, multi_literal, comment };

bool is_bare_key_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How many times `c` repeats from position i.
std::size_t run_length(std::string_view text, std::size_t i, char c)
{
    std::size_t n = 0;
    while (i + n < text.size() && text[i + n] == c)
        ++n;
    return n;
}

// Whether a decimal float literal (TOML's syntax, underscores allowed) lies
// outside what a double holds: it overflows to infinity, or a non-zero
// value underflows to zero.
bool float_out_of_range(std::string_view token)
{
    static const std::regex decimal_float(R"([+-]?[0-9][0-9_]*(\.[0-9][0-9_]*)?([eE][+-]?[0-9][0-9_]*)?)");
    if (token.find_first_of(".eE") == std::string_view::npos)
        return false;  // an integer: the TOML library checks its range
    if (!std::regex_match(token.begin(), token.end(), decimal_float))
        return false;  // not a number (a date, a key): not ours to judge
    std::string digits;
    for (char c : token)
        if (c != '_')
            digits += c;
    errno = 0;
    const double value = std::strtod(digits.c_str(), nullptr);
    if (std::isinf(value))
        return true;
    if (value != 0.0)
        return false;
    const std::string mantissa = digits.substr(0, digits.find_first_of("eE"));
    return mantissa.find_first_of("123456789") != std::string::npos;
}

}  // namespace

std::optional<TomlProblem> screen_toml(std::string_view text)
{
    State state = State::plain;
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            if (state == State::comment || state == State::basic || state == State::literal)
                state = State::plain;
            continue;
        }
        switch (state) {
        case State::plain: {
            if (static_cast<unsigned char>(c) > 0x7F)
                return TomlProblem{line, "a non-ASCII character outside a comment or a quoted string "
                                         "(keys and values are ASCII)"};
            const std::size_t quotes = c == '"' ? run_length(text, i, '"') : 0;
            const std::size_t apostrophes = c == '\'' ? run_length(text, i, '\'') : 0;
            if (c == '#') {
                state = State::comment;
            } else if (quotes >= 3) {
                state = State::multi_basic;
                i += 2;
            } else if (apostrophes >= 3) {
                state = State::multi_literal;
                i += 2;
            } else if (c == '"') {
                state = State::basic;
            } else if (c == '\'') {
                state = State::literal;
            } else if ((is_digit(c) || ((c == '+' || c == '-') && i + 1 < text.size() && is_digit(text[i + 1]))) &&
                       (i == 0 || !is_bare_key_char(text[i - 1]))) {
                std::size_t end = i;
                while (end < text.size() && (is_bare_key_char(text[end]) || text[end] == '.' || text[end] == '+'))
                    ++end;
                if (float_out_of_range(text.substr(i, end - i)))
                    return TomlProblem{line, "the number " + std::string(text.substr(i, end - i)) +
                                                 " is out of range (a double holds magnitudes from about 1e-308 "
                                                 "to 1.8e308)"};
                i = end - 1;
            }
            break;
        }
        case State::basic:
            // An escape takes the next character with it; a newline is never
            // escaped here and still counts as a line.
            if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
            else if (c == '"')
                state = State::plain;
            break;
        case State::literal:
            if (c == '\'')
                state = State::plain;
            break;
        case State::multi_basic:
            if (c == '\\') {
                // A line-ending backslash: the newline is counted above.
                if (i + 1 < text.size() && text[i + 1] != '\n')
                    ++i;
            } else if (c == '"') {
                // Up to two quotes may stand before the closing three.
                const std::size_t run = run_length(text, i, '"');
                if (run >= 3)
                    state = State::plain;
                i += run - 1;
            }
            break;
        case State::multi_literal:
            if (c == '\'') {
                const std::size_t run = run_length(text, i, '\'');
                if (run >= 3)
                    state = State::plain;
                i += run - 1;
            }
            break;
        case State::comment:
            break;
        }
    }
    return std::nullopt;
}

}  // namespace dur::host
