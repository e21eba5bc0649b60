/*
 * Turns figures into JSON values, all through one finiteness test, so that NaN, infinity and
 * missing values come out as null.
 */
#include "report/summary_json.h"

#include <cmath>

namespace dur::host {

Json json_number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Json json_number(const std::optional<double>& v) { return v ? json_number(*v) : Json(nullptr); }

Json by_symbol(const Study& study, const std::vector<double>& values)
{
    Json j = Json::object();
    // Bounded by values, which must not be longer than study.random.
    for (std::size_t k = 0; k < values.size(); ++k)
        j[study.random[k].row.symbol] = json_number(values[k]);
    return j;
}

}  // namespace dur::host
