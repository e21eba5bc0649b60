// How a host uses the plug-ins: load each one by path, bind its two exports by
// their plain names and call them with an input vector, here the reference
// mix that each plug-in's layout table carries.
//
//   load_plugins_example DIR     (DIR holds Mirkast.so, dorvela.so, dorvelb.so)
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "carbonation_layout.h"
#include "chloride_layout.h"

using export_fn = double (*)(std::int32_t, double*);

struct Plugin {
    const char* base;
    const char* exports[2];
    const char* units[2];
    std::span<const dur::InputRow> layout;
};

const Plugin plugins[] = {
    {"Mirkast", {"Mirkast_xCl", "Mirkast_ti"}, {"mm", "years"}, dur::chloride::layout},
    {"dorvela", {"dorvela_xc", "dorvela_ti"}, {"(length unit of the cover)", "(time unit of the inputs)"},
     dur::carbonation::layout},
    {"dorvelb", {"dorvelb_xc", "dorvelb_ti"}, {"(length unit of the cover)", "(time unit of the inputs)"},
     dur::carbonation::layout},
};

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PLUGIN_DIR\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (const Plugin& p : plugins) {
        const std::string path = std::string(argv[1]) + "/" + p.base + ".so";
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
            status = 1;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            auto f = reinterpret_cast<export_fn>(dlsym(library, p.exports[i]));
            if (f == nullptr) {
                std::fprintf(stderr, "%s has no export %s\n", path.c_str(), p.exports[i]);
                status = 1;
                continue;
            }
            // A fresh vector per call: the carbonation plug-ins may write
            // into it.
            std::vector<double> inputs;
            for (const dur::InputRow& row : p.layout)
                inputs.push_back(row.reference);
            std::printf("%-12s %.6g %s\n", p.exports[i], f(0, inputs.data()), p.units[i]);
        }
        dlclose(library);
    }
    return status;
}
