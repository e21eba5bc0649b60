// A TOML text as durhost reads it: a byte-order mark skipped, the guard in
// front of the TOML library, its errors as "FILE:LINE: what".
#ifndef HOST_PLATFORM_TOML_DOCUMENT_H
#define HOST_PLATFORM_TOML_DOCUMENT_H

#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace dur::host {

// Throws InputError as "NAME:LINE: what was expected".
toml::table parse_toml(std::string_view text, const std::string& name);

// The line a node stands on in its file.
inline int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

}  // namespace dur::host

#endif
