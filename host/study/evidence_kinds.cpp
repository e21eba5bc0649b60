// The kinds of evidence a study may carry, one row each.
#include <cmath>
#include <cstdio>
#include <limits>

#include "study/evidence.h"

namespace dur::host {
namespace {

// log(sqrt(2 pi)), of the normal density.
constexpr double normal_log_constant = 0.91893853320467274178;

bool positive(double x) { return x > 0.0; }
bool not_negative(double x) { return x >= 0.0; }
bool probability(double x) { return x >= 0.0 && x <= 1.0; }

std::string shown(const char* format, double v)
{
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// A depth measured at an age, with a normal error of sd. The normal
// error's constant log(sqrt(2 pi)) is left out.
const EvidenceField depth_fields[] = {
    {"value", &Evidence::value, not_negative, "evidence value must not be negative (a depth)"},
    {"sd", &Evidence::sd, positive, "evidence sd must be greater than 0"},
};

double depth_likelihood(const Evidence& e, double depth, bool)
{
    const double z = (e.value - depth) / e.sd;
    return -0.5 * z * z - std::log(e.sd);
}

std::string depth_found(const Evidence& e) { return "depth " + shown("%.6g", e.value) + " ± " + shown("%.4g", e.sd); }

// No corrosion found at an age.
double no_initiation_likelihood(const Evidence&, double, bool initiated) { return initiated ? minus_infinity : 0.0; }

std::string no_initiation_found(const Evidence&) { return "no corrosion"; }

// Corrosion indicated at an age, by a test with a probability of detection
// and a false-call rate.
const EvidenceField indication_fields[] = {
    {"pod", &Evidence::pod, probability, "pod must lie between 0 and 1 (a probability of detection)"},
    {"false_call", &Evidence::false_call, probability, "false_call must lie between 0 and 1 (a probability)"},
};

const char* indication_impossible(const Evidence& e)
{
    return e.pod + e.false_call > 0.0 ? nullptr
                                      : "an indication with pod = 0 and false_call = 0 cannot have happened";
}

double indication_likelihood(const Evidence& e, double, bool initiated)
{
    return std::log(initiated ? e.pod : e.false_call);
}

std::string indication_found(const Evidence& e)
{
    return "indication (pod " + shown("%.3g", e.pod) + ", false calls " + shown("%.3g", e.false_call) + ")";
}

const EvidenceKind evidence_table[] = {
    {"depth", depth_fields, true, nullptr, depth_likelihood, depth_found, -normal_log_constant},
    {"no_initiation", {}, false, nullptr, no_initiation_likelihood, no_initiation_found},
    {"indication", indication_fields, false, indication_impossible, indication_likelihood, indication_found},
};

}  // namespace

std::span<const EvidenceKind> evidence_kinds() { return evidence_table; }

const EvidenceKind* find_evidence_kind(std::string_view name)
{
    for (const EvidenceKind& kind : evidence_table)
        if (name == kind.name)
            return &kind;
    return nullptr;
}

const EvidenceKind& measured_depth() { return evidence_table[0]; }

std::vector<const EvidenceField*> evidence_fields()
{
    std::vector<const EvidenceField*> fields;
    for (const EvidenceKind& kind : evidence_table)
        for (const EvidenceField& field : kind.fields)
            fields.push_back(&field);
    return fields;
}

}  // namespace dur::host
