/*
 * Supplies the correlation and distance formulas behind the random fields, translates correlations
 * and methods to and from their names, and chooses the sampler. Both directions of a translation
 * search the same table, so they cannot disagree. The method table also fixes the order in which
 * samplers are tried when the caller names none.
 */
#include "probability/random_field.h"

#include <cmath>
#include <stdexcept>

#include "probability/field_methods.h"
#include "platform/joined_names.h"

namespace dur::host {
namespace {

struct CorrelationName {
    FieldCorrelation kind;
    const char* name;
};
constexpr CorrelationName correlation_names[] = {
    {FieldCorrelation::exponential, "exponential"},
    {FieldCorrelation::gaussian, "gaussian"},
};

struct MethodName {
    FieldMethod method;
    const char* name;
};
// The order matters: make_field_sampler tries the methods from first to last, and
// field_method_list names them in the same order.
constexpr MethodName method_names[] = {
    {FieldMethod::cholesky, "cholesky"},
    {FieldMethod::circulant, "circulant"},
    {FieldMethod::karhunen_loeve, "kl"},
};

}  // namespace

const char* field_correlation_name(FieldCorrelation kind)
{
    for (const CorrelationName& c : correlation_names)
        if (c.kind == kind)
            return c.name;
    return "";
}

std::optional<FieldCorrelation> find_field_correlation(std::string_view name)
{
    for (const CorrelationName& c : correlation_names)
        if (name == c.name)
            return c.kind;
    return std::nullopt;
}

double field_correlation(FieldCorrelation kind, double distance, double length)
{
    const double r = distance / length;
    // At distance = length both kinds give exp(-1), about 0.37; at twice the length the
    // exponential gives 0.14 and the gaussian 0.02.
    return kind == FieldCorrelation::gaussian ? std::exp(-(r * r)) : std::exp(-r);
}

double FieldGrid::distance(std::size_t a, std::size_t b) const
{
    const std::size_t row_a = a / columns, row_b = b / columns;
    // The indices become doubles before the subtraction, since an unsigned difference would wrap
    // when b lies further along. With 4 columns, cells 1 and 6 are one column and one row apart,
    // sqrt(2) spacings.
    const double dx = (static_cast<double>(a % columns) - static_cast<double>(b % columns)) * spacing;
    const double dy = (static_cast<double>(row_a) - static_cast<double>(row_b)) * spacing;
    return std::sqrt(dx * dx + dy * dy);
}

const char* field_method_name(FieldMethod method)
{
    for (const MethodName& m : method_names)
        if (m.method == method)
            return m.name;
    return "";
}

std::optional<FieldMethod> find_field_method(std::string_view name)
{
    for (const MethodName& m : method_names)
        if (name == m.name)
            return m.method;
    return std::nullopt;
}

std::string field_method_list()
{
    JoinedNames list(", ", " or ");
    for (const MethodName& m : method_names)
        list.add_quoted(m.name);
    return list.text();
}

std::unique_ptr<FieldSampler> make_field_sampler(const FieldCovariance& covariance, std::optional<FieldMethod> method)
{
    using Maker = std::unique_ptr<FieldSampler> (*)(const FieldCovariance&);
    auto maker = [](FieldMethod m) -> Maker {
        switch (m) {
        case FieldMethod::cholesky:
            return cholesky_field;
        case FieldMethod::circulant:
            return circulant_field;
        case FieldMethod::karhunen_loeve:
            break;
        }
        return expansion_field;
    };
    // A method asked for by name has no fallback: its exception goes straight to the caller.
    if (method)
        return maker(*method)(covariance);
    // In the order of preference: exact and cheap to set up, exact on any
    // size, then a truncation.
    JoinedNames reasons("; ");
    for (const MethodName& m : method_names) {
        try {
            return maker(m.method)(covariance);
        } catch (const std::invalid_argument& e) {
            // Only std::invalid_argument moves on to the next method; any other exception, such as
            // a failed allocation, ends the search.
            reasons.add(e.what());
        }
    }
    throw std::invalid_argument(reasons.text());
}

}  // namespace dur::host
