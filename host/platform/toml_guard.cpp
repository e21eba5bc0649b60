#include "platform/toml_guard.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace dur::host {
namespace {

enum class State { plain, basic, literal, multi_basic, multi_literal, comment };

bool is_bare_key_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_toml_whitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// How many times `c` repeats from position i.
std::size_t run_length(std::string_view text, std::size_t i, char c)
{
    std::size_t n = 0;
    while (i + n < text.size() && text[i + n] == c)
        ++n;
    return n;
}

// [+-]? digits (. digits)? ([eE] [+-]? digits)?, digits with underscores
// between them as TOML writes them.
bool is_decimal_float(std::string_view t)
{
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        if (i >= t.size() || !(t[i] >= '0' && t[i] <= '9'))
            return false;
        while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '_'))
            ++i;
        return i > start;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    if (!digits())
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == t.size();
}

// Whether a decimal float literal (TOML's syntax, underscores allowed) lies
// outside what a double holds: it overflows to infinity, or a non-zero
// value underflows to zero.
bool float_out_of_range(std::string_view token)
{
    if (token.find_first_of(".eE") == std::string_view::npos)
        return false;  // an integer: the TOML library checks its range
    if (!is_decimal_float(token))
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

namespace {

// What the TOML library expects next outside strings and comments: a key, a
// value, or what may follow one (a dot, an equals sign, a separator, a line
// end). Only where it expects a key or a value does a quote open a string;
// anywhere else it reads on, and so does this guard, as plain text.
enum class Expect { key, value, after_key, after_value };

bool ends_bare_value(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ']' || c == '}' || c == ',' || c == '#';
}

class Screen {
public:
    explicit Screen(std::string_view text) : text_(text) {}

    std::optional<TomlProblem> run()
    {
        for (i_ = 0; i_ < text_.size(); ++i_) {
            const char c = text_[i_];
            if (c == '\n') {
                ++line_;
                if (state_ == State::comment || state_ == State::basic || state_ == State::literal)
                    state_ = State::plain;
                if (state_ == State::plain && brackets_.empty()) {
                    header_ = false;
                    expect_ = Expect::key;
                    key_parts_ = 1;
                }
                continue;
            }
            std::optional<TomlProblem> problem;
            switch (state_) {
            case State::plain:
                problem = plain(c);
                break;
            case State::basic:
                // An escape takes the next character with it; a newline is
                // never escaped here and still counts as a line.
                if (c == '\\' && i_ + 1 < text_.size() && text_[i_ + 1] != '\n')
                    ++i_;
                else if (c == '"')
                    close_string();
                break;
            case State::literal:
                if (c == '\'')
                    close_string();
                break;
            case State::multi_basic:
                problem = multi_basic(c);
                break;
            case State::multi_literal:
                if (c == '\'') {
                    const std::size_t run = run_length(text_, i_, '\'');
                    if (run >= 3)
                        close_string();
                    i_ += run - 1;
                }
                break;
            case State::comment:
                break;
            }
            if (problem)
                return problem;
        }
        return std::nullopt;
    }

private:
    std::optional<TomlProblem> plain(char c)
    {
        if (static_cast<unsigned char>(c) > 0x7F)
            return TomlProblem{line_, "a non-ASCII character outside a comment or a quoted string "
                                      "(keys and values are ASCII)"};
        if (c == ' ' || c == '\t' || c == '\r')
            return std::nullopt;
        const bool expects_text = expect_ == Expect::key || expect_ == Expect::value;
        if (c == '#') {
            state_ = State::comment;
        } else if ((c == '"' || c == '\'') && expects_text) {
            const std::size_t run = run_length(text_, i_, c);
            const bool multi = run >= 3;
            state_ = c == '"' ? (multi ? State::multi_basic : State::basic)
                              : (multi ? State::multi_literal : State::literal);
            if (multi)
                i_ += 2;
        } else if (c == '=' && expect_ == Expect::after_key) {
            expect_ = Expect::value;
            key_parts_ = 1;
        } else if (c == '.' && expect_ == Expect::after_key) {
            expect_ = Expect::key;
            if (++key_parts_ > max_toml_key_parts)
                return TomlProblem{line_, "a dotted key of more than " + std::to_string(max_toml_key_parts) +
                                              " parts (tables nest that deep in no study)"};
        } else if (c == '[' && expect_ == Expect::value) {
            brackets_.push_back('[');
            if (brackets_.size() > max_toml_nesting)
                return too_deep();
        } else if (c == '[' && expect_ == Expect::key && brackets_.empty() && !header_) {
            header_ = true;  // a table header, [[...]] too
            if (i_ + 1 < text_.size() && text_[i_ + 1] == '[')
                ++i_;
        } else if (c == '{' && expect_ == Expect::value) {
            brackets_.push_back('{');
            expect_ = Expect::key;
            if (brackets_.size() > max_toml_nesting)
                return too_deep();
        } else if ((c == ']' || c == '}') && !brackets_.empty() && brackets_.back() == (c == ']' ? '[' : '{')) {
            brackets_.pop_back();
            expect_ = Expect::after_value;
        } else if (c == ']' && header_ && brackets_.empty()) {
            expect_ = Expect::after_value;
            if (i_ + 1 < text_.size() && text_[i_ + 1] == ']')
                ++i_;
        } else if (c == ',' && !brackets_.empty()) {
            expect_ = brackets_.back() == '[' ? Expect::value : Expect::key;
            key_parts_ = 1;
        } else if (expect_ == Expect::key) {
            // A bare key: its own characters only.
            std::size_t end = i_;
            while (end < text_.size() && is_bare_key_char(text_[end]))
                ++end;
            i_ = (end > i_ ? end : i_ + 1) - 1;
            expect_ = Expect::after_key;
        } else {
            // A bare value (a number, a date, true), or text where the
            // library expects none: it reads on to a value terminator, quotes
            // and brackets included.
            std::size_t end = i_;
            while (end < text_.size() && !ends_bare_value(text_[end])) {
                if (static_cast<unsigned char>(text_[end]) > 0x7F)
                    return TomlProblem{line_, "a non-ASCII character outside a comment or a quoted string "
                                              "(keys and values are ASCII)"};
                ++end;
            }
            end = end > i_ ? end : i_ + 1;  // a stray ] } or , alone
            const std::string_view token = text_.substr(i_, end - i_);
            if (expect_ == Expect::value && float_out_of_range(token))
                return TomlProblem{line_, "the number " + std::string(token) +
                                              " is out of range (a double holds magnitudes from about 1e-308 "
                                              "to 1.8e308)"};
            i_ = end - 1;
            expect_ = Expect::after_value;
        }
        return std::nullopt;
    }

    std::optional<TomlProblem> multi_basic(char c)
    {
        if (c == '\\') {
            // The TOML library asks its whitespace tables about the character
            // after a backslash, and after a line-ending backslash about
            // every character up to the first that is not whitespace: tables
            // that reach undefined behaviour on many non-ASCII characters.
            std::size_t next = i_ + 1;
            int lines = 0;
            while (next < text_.size() && is_toml_whitespace(text_[next]))
                lines += text_[next++] == '\n';
            if (next < text_.size() && static_cast<unsigned char>(text_[next]) > 0x7F)
                return TomlProblem{line_ + lines, "a non-ASCII character straight after a backslash in a "
                                                  "multi-line string (put an ASCII character before it)"};
            // A line-ending backslash: the newline is counted in run().
            if (i_ + 1 < text_.size() && text_[i_ + 1] != '\n')
                ++i_;
        } else if (c == '"') {
            // Up to two quotes may stand before the closing three.
            const std::size_t run = run_length(text_, i_, '"');
            if (run >= 3)
                close_string();
            i_ += run - 1;
        }
        return std::nullopt;
    }

    TomlProblem too_deep() const
    {
        return TomlProblem{line_, "arrays and inline tables nested more than " + std::to_string(max_toml_nesting) +
                                      " deep (a study nests them three deep at most)"};
    }

    void close_string()
    {
        state_ = State::plain;
        expect_ = expect_ == Expect::key ? Expect::after_key : Expect::after_value;
    }

    std::string_view text_;
    std::size_t i_ = 0;
    int line_ = 1;
    std::size_t key_parts_ = 1;  // of the key being read
    State state_ = State::plain;
    Expect expect_ = Expect::key;
    bool header_ = false;
    std::string brackets_;  // open arrays '[' and inline tables '{'
};

}  // namespace

std::optional<TomlProblem> screen_toml(std::string_view text) { return Screen(text).run(); }

}  // namespace dur::host
