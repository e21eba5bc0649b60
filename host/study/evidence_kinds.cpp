// The kinds of evidence a study may carry, one row each.
#include <algorithm>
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

// A loss of a bar's radius measured at an age (µm), with a normal error of
// sd: the same likelihood as a depth's, of the penetration.
const EvidenceField loss_fields[] = {
    {"value", &Evidence::value, not_negative, "evidence value must not be negative (a loss of radius, µm)"},
    {"sd", &Evidence::sd, positive, "evidence sd must be greater than 0"},
};

std::string loss_found(const Evidence& e)
{
    return "loss of radius " + shown("%.6g", e.value) + " ± " + shown("%.4g", e.sd) + " µm";
}

// Cracks seen, or none seen, at an age.
double cracked_likelihood(const Evidence&, double, bool cracked) { return cracked ? 0.0 : minus_infinity; }
double not_cracked_likelihood(const Evidence&, double, bool cracked) { return cracked ? minus_infinity : 0.0; }
std::string cracked_found(const Evidence&) { return "cracks"; }
std::string not_cracked_found(const Evidence&) { return "no cracks"; }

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
    {"depth", depth_fields, EvidenceOf::depth, nullptr, depth_likelihood, depth_found, -normal_log_constant},
    {"no_initiation", {}, EvidenceOf::initiation, nullptr, no_initiation_likelihood, no_initiation_found},
    {"indication", indication_fields, EvidenceOf::initiation, indication_impossible, indication_likelihood,
     indication_found},
    {"cracked", {}, EvidenceOf::cracking, nullptr, cracked_likelihood, cracked_found},
    {"not_cracked", {}, EvidenceOf::cracking, nullptr, not_cracked_likelihood, not_cracked_found},
    {"section_loss", loss_fields, EvidenceOf::penetration, nullptr, depth_likelihood, loss_found,
     -normal_log_constant},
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
            if (std::none_of(fields.begin(), fields.end(),
                             [&](const EvidenceField* seen) { return seen->member == field.member; }))
                fields.push_back(&field);
    return fields;
}

}  // namespace dur::host
