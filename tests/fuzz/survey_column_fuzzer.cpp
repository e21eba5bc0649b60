// Fuzzes the reader of a survey's column from its string entry point: any
// bytes are either at least five finite numbers, each with its line, or an
// InputError naming the file and the line; nothing else may escape, crash
// or leak. The fit of those numbers is fuzzed with them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/host_error.h"
#include "probability/distribution_fit.h"
#include "study/survey_column.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const dur::host::SurveyColumn column = dur::host::read_survey_column(text, "survey.csv", "cover");
        if (column.values.size() < dur::host::min_fit_values || column.values.size() != column.lines.size())
            std::abort();
        for (std::size_t i = 0; i < column.values.size(); ++i)
            if (!std::isfinite(column.values[i]) || column.lines[i] < 2)
                std::abort();  // a value the reader should have refused
        // Every kind whose support holds the data is fitted or refused by
        // std::invalid_argument; the best has a finite AIC.
        for (const dur::host::DistributionFit& fit : dur::host::fits_by_aic(column.values))
            if (!std::isfinite(fit.aic) || !(fit.ks_p_value >= 0.0 && fit.ks_p_value <= 1.0))
                std::abort();
    } catch (const dur::host::InputError& e) {
        if (std::string(e.what()).rfind("survey.csv:", 0) != 0)
            std::abort();
    }
    return 0;
}
