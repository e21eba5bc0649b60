// Loads the plug-ins at run time, as any host does: by file name from a
// directory, binding the exports by their plain names.
#ifndef HOST_PLUGINS_PLUGIN_SET_H
#define HOST_PLUGINS_PLUGIN_SET_H

#include <filesystem>
#include <map>
#include <string>

#include "plugins/catalogue.h"
#include "frame/plugin_api.h"

namespace dur::host {

class PluginSet {
public:
    // `directory` empty: beside the executable, or in ../lib/durability of
    // an installed layout.
    explicit PluginSet(const std::filesystem::path& directory = {});
    ~PluginSet();
    PluginSet(const PluginSet&) = delete;
    PluginSet& operator=(const PluginSet&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path library_path(const std::string& plugin) const;

    // Binds an export, loading its plug-in on first use. Throws RunError
    // naming the path and what went wrong, InputError for a damaged file;
    // for an own model InputError at its [model] table.
    dur_export_fn bind(const ExportInfo& info);

private:
    dur_export_fn bind_own(const ExportInfo& info);
    // Checks and loads a plug-in; InputError for a damaged file.
    void* load(const std::filesystem::path& path);

    std::filesystem::path directory_;
    std::map<std::string, void*> handles_;  // by path
};

std::filesystem::path default_plugin_directory();

}  // namespace dur::host

#endif
