// Fuzzes the readers of a network from their string entry points: the
// network file (inputs that start with 'N') and the elements' CSV against a
// fixed base study (the others). Any bytes are either a network, a table of
// elements or an InputError naming the file and the line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host_error.h"
#include "study/element_table.h"
#include "study/network_file.h"
#include "study/study_file.h"

namespace {

const dur::host::Study& base()
{
    static const dur::host::Study study = dur::host::parse_study(R"(export = "Mirkast_ti"
samples = 1000
[inputs]
cover = { dist = "normal", mean = 50, sd = 8 }
cth = { dist = "truncated_normal", mean = 0.6, sd = 0.15, min = 0.2, max = 1.2 }
w = 165
)",
                                                                 "base.toml");
    return study;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool network = !text.empty() && text.front() == 'N';
    const char* name = network ? "net.toml:" : "elements.csv:";
    try {
        if (network) {
            const dur::host::Network n = dur::host::parse_network(text.substr(1), "net.toml");
            if (n.study.empty() || n.elements.empty())
                std::abort();  // a network without its files should have been refused
        } else {
            const dur::host::ElementTable t = dur::host::parse_element_table(text, "elements.csv", base());
            for (const dur::host::Element& e : t.elements)
                if (!dur::host::valid_element_id(e.id) || !(e.service_life > 0.0) || e.age < 0.0 ||
                    e.inputs.size() != t.variables.size())
                    std::abort();  // an element the reader should have refused
        }
    } catch (const dur::host::InputError& e) {
        if (std::string(e.what()).rfind(name, 0) != 0)
            std::abort();
    }
    return 0;
}
