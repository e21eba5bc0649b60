// Files built into durhost: the workbench's page and the bundled examples.
#ifndef HOST_SERVE_EMBEDDED_FILE_H
#define HOST_SERVE_EMBEDDED_FILE_H

#include <span>
#include <string_view>

namespace dur::host {

struct EmbeddedFile {
    std::string_view name;  // the file's leaf name
    std::string_view text;
};

// The page: index.html, its script and its style sheet.
std::span<const EmbeddedFile> page_files();
// The bundled example studies and the CSV files they read.
std::span<const EmbeddedFile> example_files();

// The file of `files` named `name`; null where there is none.
const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files, std::string_view name);

}  // namespace dur::host

#endif
