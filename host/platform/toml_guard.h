// A check on study files before the TOML library reads them.
#ifndef HOST_PLATFORM_TOML_GUARD_H
#define HOST_PLATFORM_TOML_GUARD_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dur::host {

// The deepest a TOML text may nest: parts of one dotted key, and arrays
// and inline tables inside each other. Far beyond any study, and far below
// what the recursive walks over the parsed tables can take on a thread's
// stack (a key of 10^5 parts overflows it).
inline constexpr std::size_t max_toml_key_parts = 32;
inline constexpr std::size_t max_toml_nesting = 32;

struct TomlProblem {
    int line;
    std::string what;
};

// The first of two things that the TOML library would let through or get
// wrong, with its line:
// - a byte above 0x7F outside a comment or a quoted string. TOML allows
//   none there, and the TOML library of this platform reaches undefined
//   behaviour on some of them (a fuzzer found it), so they are refused before
//   it sees them;
// - a dotted key of more than max_toml_key_parts parts, or arrays and
//   inline tables nested more than max_toml_nesting deep;
// - a decimal number that a double cannot hold (1e999, 1e-400), which the
//   library would read as infinity or zero without a word.
// Strings follow TOML's rules exactly: escapes, multi-line strings that
// close on a run of up to five quotes, line-ending backslashes; a quote
// inside a bare token opens no string, as the TOML library reads it. Two
// places where TOML allows non-ASCII text are refused too, since the library
// misreads them: straight after a backslash in a multi-line string, and
// after a quote inside a bare token.
std::optional<TomlProblem> screen_toml(std::string_view text);

}  // namespace dur::host

#endif
