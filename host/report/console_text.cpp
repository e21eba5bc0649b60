/*
 * Turns a reliability index or a probability into short text, and prints one FORM result straight
 * to standard output. The two formatters keep no state and return strings; the printer formats its
 * own numbers and does not go through them.
 */
#include "report/console_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace dur::host {

std::string format_beta(double beta)
{
    char text[32];
    if (std::isnan(beta))
        return "-";
    if (std::isinf(beta))
        return beta > 0 ? "inf" : "-inf";
    std::snprintf(text, sizeof text, "%.3f", beta);
    return text;
}

std::string format_probability(double pf)
{
    if (std::isnan(pf))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", pf);
    return text;
}

void print_design_point(const Study& study, const ReliabilityAtTime& at)
{
    if (study.export_info->kind == ResultKind::limit_state)
        std::printf("FORM: beta = %.4f after %d iterations, %llu calls\n", at.form.beta, at.form.iterations,
                    static_cast<unsigned long long>(at.form.calls));
    else
        std::printf("FORM at t = %g years: beta = %.3f after %d iterations, %llu calls\n", at.t, at.form.beta,
                    at.form.iterations, static_cast<unsigned long long>(at.form.calls));
    // Sorts places rather than the inputs themselves, because random, alpha, x and partial_factors
    // are parallel arrays read at the same j. With alpha 0.3, -0.8, 0.5 the order becomes 1, 2, 0:
    // size counts, sign does not.
    std::vector<std::size_t> order(study.random.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return std::abs(at.form.alpha[a]) > std::abs(at.form.alpha[b]); });
    std::printf("  %-8s %14s %8s %12s\n", "input", "design value", "alpha^2", "x* / xk");
    for (std::size_t j : order)
        std::printf("  %-8s %14.6g %8.3f %12.3f\n", study.random[j].row.symbol, at.form.x[j],
                    at.form.alpha[j] * at.form.alpha[j], at.partial_factors[j]);
}

}  // namespace dur::host
