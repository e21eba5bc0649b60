// Fuzzes the reader of measured depths from its string entry point: any
// bytes are either measurements or an InputError naming the file and the
// line; nothing else may escape, crash or leak.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "study/evidence.h"
#include "platform/host_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        // Half the inputs without a default sd, so both paths are taken.
        const auto rows = dur::host::read_depth_csv(text, "depths.csv",
                                                    size % 2 == 0 ? std::optional<double>(2.0) : std::nullopt);
        for (const dur::host::Evidence& e : rows)
            if (!(e.age > 0.0 && e.value >= 0.0 && e.sd > 0.0 && std::isfinite(e.value)))
                std::abort();  // a measurement that the reader should have refused
    } catch (const dur::host::InputError& e) {
        if (std::string(e.what()).rfind("depths.csv:", 0) != 0)
            std::abort();
    }
    return 0;
}
