// Names joined for a message, one at a time as a loop finds them: "a, b, c",
// or with a last separator of its own, "a, b or c"; quoted where a message
// quotes what the user types ("\"lhs\", \"mc\"").
#ifndef HOST_PLATFORM_JOINED_NAMES_H
#define HOST_PLATFORM_JOINED_NAMES_H

#include <string>
#include <string_view>
#include <vector>

namespace dur::host {

class JoinedNames {
public:
    // `last` between the last two names; empty: `separator` there too.
    explicit JoinedNames(std::string_view separator = ", ", std::string_view last = {})
        : separator_(separator), last_(last.empty() ? separator : last)
    {
    }

    JoinedNames& add(std::string_view name)
    {
        names_.emplace_back(name);
        return *this;
    }
    JoinedNames& add_quoted(std::string_view name) { return add("\"" + std::string(name) + "\""); }

    bool empty() const { return names_.empty(); }
    std::string text() const;

private:
    std::string separator_;
    std::string last_;
    std::vector<std::string> names_;
};

// Every name of a range at once: join_names(kinds, ", ", " or ").
template <typename Range>
std::string join_names(const Range& names, std::string_view separator = ", ", std::string_view last = {})
{
    JoinedNames joined(separator, last);
    for (const auto& name : names)
        joined.add(name);
    return joined.text();
}

}  // namespace dur::host

#endif
