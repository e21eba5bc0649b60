/*
 * Builds the cells of the HTML report's tables: printed() rounds a number for the eye, and
 * figure_cell() wraps that text together with the unrounded value.
 */
#include "report/html_cells.h"

#include <cmath>
#include <cstdio>

#include "report/html_text.h"

namespace dur::host {

std::string printed(const char* format, double v)
{
    if (std::isnan(v))
        return "–";
    if (std::isinf(v))
        return v > 0 ? "∞" : "−∞";
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string figure_cell(double v, const char* format, const std::string& pointer)
{
    char full[48];
    // Seventeen significant digits are enough to read back the same double.
    std::snprintf(full, sizeof full, "%.17g", v);
    return "<td class=\"n\" data-json=\"" + html_text(pointer) + "\" data-value=\"" +
           (std::isfinite(v) ? std::string(full) : std::string("null")) + "\">" + printed(format, v) + "</td>";
}

std::string text_cell(const std::string& text) { return "<td>" + html_text(text) + "</td>"; }

}  // namespace dur::host
