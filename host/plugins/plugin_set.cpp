/*
 * Opens plug-in libraries and looks up their exports as callable pointers. bind takes a bundled
 * plug-in from the set's directory, or hands over to bind_own when the info names a library. Both
 * share handles_, keyed by path, so a library is opened once per set and closed by the destructor;
 * a bound pointer must not be called after that. A bundled plug-in that is missing or will not
 * load is a RunError, a user's own an InputError.
 */
#include "plugins/plugin_set.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/host_error.h"
#include "plugins/guarded_export.h"
#include "plugins/plugin_file.h"

namespace dur::host {
namespace {

std::filesystem::path executable_directory()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace

std::filesystem::path default_plugin_directory()
{
    std::filesystem::path here = executable_directory();
    // The executable's own folder is tried before ../lib/durability. If neither holds the library
    // looked for, the executable's folder is returned all the same, and the failure surfaces when
    // a plug-in is loaded.
    for (const std::filesystem::path& candidate : {here, here / ".." / "lib" / "durability"})
        if (std::filesystem::exists(candidate / "Mirkast.so"))
            return std::filesystem::weakly_canonical(candidate);
    return here;
}

PluginSet::PluginSet(const std::filesystem::path& directory)
    : directory_(directory.empty() ? default_plugin_directory() : std::filesystem::absolute(directory))
{
}

PluginSet::~PluginSet()
{
    for (auto& [name, handle] : handles_)
        dlclose(handle);
}

std::filesystem::path PluginSet::library_path(const std::string& plugin) const
{
    return directory_ / (plugin + ".so");
}

void* PluginSet::load(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw RunError("cannot load plug-in " + path.string() +
                       ": no such file (name the plug-ins' folder with --plugins)");
    if (const std::string damage = damage_in_shared_object(path); !damage.empty())
        throw InputError("damaged plug-in " + path.string() + ": " + damage);
    // RTLD_NOW resolves every function the library needs at once, so a missing one fails here and
    // not in the middle of a run. RTLD_LOCAL keeps its symbols from satisfying those of libraries
    // loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw RunError("cannot load plug-in " + path.string() + ": " + dlerror());
    handles_[path.string()] = handle;
    return handle;
}

dur_export_fn PluginSet::bind(const ExportInfo& info)
{
    if (info.library != nullptr)
        return bind_own(info);
    const std::filesystem::path path = library_path(info.plugin);
    const auto loaded = handles_.find(path.string());
    void* handle = loaded != handles_.end() ? loaded->second : load(path);
    void* symbol = dlsym(handle, info.name);
    if (symbol == nullptr)
        throw RunError("plug-in " + path.string() + " has no export " + info.name);
    return reinterpret_cast<dur_export_fn>(symbol);
}

// An own model's library and export are what its [model] table says: one
// that cannot be had is an input error at that table.
dur_export_fn PluginSet::bind_own(const ExportInfo& info)
{
    // The path is used as the info gives it; directory_ plays no part for an own model.
    const std::filesystem::path path(info.library);
    const std::string where = info.source != nullptr ? std::string(info.source) + ": " : std::string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw InputError(where + "the model's library " + path.string() + " is not there (library = is relative "
                                 "to the study file)");
    const auto loaded = handles_.find(path.string());
    void* handle = nullptr;
    if (loaded != handles_.end()) {
        handle = loaded->second;
    } else {
        if (const std::string damage = damage_in_shared_object(path); !damage.empty())
            throw InputError(where + "the model's library " + path.string() + " is damaged: " + damage);
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw InputError(where + "the model's library " + path.string() + " cannot be loaded: " + dlerror());
        // Stored before the export is looked up, so the destructor closes the library even if the
        // lookup below throws.
        handles_[path.string()] = handle;
    }
    void* symbol = dlsym(handle, info.name);
    if (symbol == nullptr)
        throw InputError(where + "the model's library " + path.string() + " has no export " + info.name);
    return guarded_export(reinterpret_cast<dur_export_fn>(symbol), info);
}

}  // namespace dur::host
