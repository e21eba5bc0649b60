/*
 * Skips a leading byte-order mark, screens the text and only then parses it; a problem found in
 * either step leaves as an InputError that starts with the name and line.
 */
#include "platform/toml_document.h"

#include "platform/host_error.h"
#include "platform/toml_guard.h"
#include "platform/user_file.h"

namespace dur::host {

toml::table parse_toml(std::string_view text, const std::string& name)
{
    text = without_bom(text);
    if (const auto problem = screen_toml(text))
        throw InputError(name + ":" + std::to_string(problem->line) + ": " + problem->what);
    try {
        return toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        throw InputError(name + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description()));
    }
}

}  // namespace dur::host
