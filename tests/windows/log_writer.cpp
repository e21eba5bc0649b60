// One writer process for the cross-process log test:
//   log_writer POSITION CALLS EXPORT...
// makes POSITION negative in each export's reference vector and calls the
// exports in turn, CALLS rounds, each call reporting one line into its
// plug-in's log.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "reference_vectors.h"
#include "win_support.h"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: log_writer POSITION CALLS EXPORT...\n");
        return 2;
    }
    const int position = std::atoi(argv[1]);
    const int calls = std::atoi(argv[2]);
    std::vector<std::string> names;
    std::vector<std::unique_ptr<dur::test::WinPlugin>> plugins;
    std::vector<dur_export_fn> exports;
    for (int k = 3; k < argc; ++k) {
        names.emplace_back(argv[k]);
        plugins.push_back(std::make_unique<dur::test::WinPlugin>(dur::test::plugin_of(names.back())));
        exports.push_back(plugins.back()->bind(names.back().c_str()));
    }
    for (int n = 0; n < calls; ++n)
        for (std::size_t k = 0; k < exports.size(); ++k) {
            std::vector<double> v = dur::test::reference_with(names[k], {{position, -1.0}});
            if (dur::test::call_stdcall(exports[k], 0, v.data()).stack_shift != 0)
                return 1;
        }
    return 0;
}
