// Fuzzes the study-file reader from its string entry point: any bytes are
// either a study that can be run or an InputError naming the file; nothing
// else may escape, crash or leak.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_error.h"
#include "study/study_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const dur::host::Study study = dur::host::parse_study(text, "s.toml");
        // Accepted: it must be one that can be run.
        const dur::host::TimeGrid& g = study.time;
        if (study.samples < 2 || study.export_info == nullptr || !(g.step > 0.0) || !std::isfinite(g.start) ||
            !std::isfinite(g.end) || !(g.end >= g.start) || !std::isfinite(study.target_beta))
            std::abort();
        // A random input's place is filled by each sample (an own model's
        // input has no reference value to stand there); the others are
        // the values every call reads.
        std::vector<bool> drawn(study.fixed.size(), false);
        for (const dur::host::RandomInput& input : study.random)
            drawn.at(static_cast<std::size_t>(input.row.position - 1)) = true;
        for (std::size_t i = 0; i < study.fixed.size(); ++i)
            if (!drawn[i] && !std::isfinite(study.fixed[i]))
                std::abort();
        for (const dur::host::RandomInput& input : study.random)
            for (double u : {1e-300, 0.25, 0.5, 0.75, 0x1.fffffffffffffp-1})
                if (!std::isfinite(input.distribution.quantile(u)))
                    std::abort();
    } catch (const dur::host::InputError& e) {
        if (std::string(e.what()).rfind("s.toml", 0) != 0)
            std::abort();  // an error that does not name the file
    }
    return 0;
}
