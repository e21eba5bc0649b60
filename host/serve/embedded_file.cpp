#include "serve/embedded_file.h"

namespace dur::host {

// Searches the files in order and returns a pointer into the caller's own table.
const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files, std::string_view name)
{
    for (const EmbeddedFile& file : files)
        if (file.name == name)
            return &file;
    return nullptr;
}

}  // namespace dur::host
