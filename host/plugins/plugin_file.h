// A look at a plug-in file before the loader maps it. A file cut short (an
// interrupted copy, a full disk) would be mapped all the same, and the
// process would die of SIGBUS on the first page that lies past its end.
#ifndef HOST_PLUGINS_PLUGIN_FILE_H
#define HOST_PLUGINS_PLUGIN_FILE_H

#include <filesystem>
#include <string>

namespace dur::host {

// What is wrong with the shared object at `path`, or "" when its headers,
// its program headers and every segment they describe lie within the file.
std::string damage_in_shared_object(const std::filesystem::path& path);

}  // namespace dur::host

#endif
