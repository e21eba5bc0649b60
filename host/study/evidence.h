// What an inspection found, as a study carries it: measured depths, an
// inspection that found no corrosion, an imperfect indication of
// corrosion, cracks seen or not, a measured loss of a bar's radius. Each item is a likelihood of the inputs; the items are taken
// as independent given the inputs.
#ifndef HOST_STUDY_EVIDENCE_H
#define HOST_STUDY_EVIDENCE_H

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dur::host {

// The log-likelihood of evidence that cannot occur, and where a search for
// the largest log-likelihood starts.
inline constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

struct Evidence;

// What of the model an item of evidence is compared with at its age.
enum class EvidenceOf {
    depth,        // the depth of the depth export
    initiation,   // whether corrosion had started
    cracking,     // whether the cover had cracked (a study with a [propagation])
    penetration,  // the penetration of corrosion, µm (a study with a [propagation])
};

// Whether the model's value at an age is a number (a depth, a
// penetration) rather than whether a state had been reached.
constexpr bool measures_value(EvidenceOf of) { return of == EvidenceOf::depth || of == EvidenceOf::penetration; }

// A number that an item of evidence carries besides its age, as the study
// file names it, and what it must be.
struct EvidenceField {
    const char* key;
    double Evidence::*member;
    bool (*admissible)(double);
    const char* must_be;  // the whole message where it is not admissible
};

// A kind of evidence: its name, the numbers it carries, what of the model
// it is compared with, its likelihood and how the report words it. Every
// kind is one row of the table in evidence_kinds.cpp.
struct EvidenceKind {
    const char* name;
    std::span<const EvidenceField> fields;
    EvidenceOf of;
    // A check across its fields: the message where they cannot be, or null.
    const char* (*impossible)(const Evidence&);
    // log P(this evidence | the inputs), from the value at its age (a depth,
    // a penetration) or from whether the state had been reached by then:
    // -inf where it rules them out. A constant that is the same for every
    // sample may be left out.
    double (*log_likelihood)(const Evidence&, double value, bool reached);
    // What was found, for the report: "depth 0.03 ± 0.005".
    std::string (*found)(const Evidence&);
    // The constant that log_likelihood leaves out, for the full log
    // marginal likelihood.
    double left_out = 0.0;
};

struct Evidence {
    const EvidenceKind* kind;
    double age;               // years
    double value = 0.0;       // depth: the measured depth, in the depth export's unit; section loss: µm
    double sd = 0.0;          // depth, section loss: the measurement error's standard deviation
    double pod = 0.0;         // indication: P(indication | initiated)
    double false_call = 0.0;  // indication: P(indication | not initiated)
    std::string source;       // "FILE:LINE", where it is given
};

std::span<const EvidenceKind> evidence_kinds();
const EvidenceKind* find_evidence_kind(std::string_view name);
// The kind of a measured depth, as an evidence file gives them.
const EvidenceKind& measured_depth();
// Every field of every kind, once each (kinds that share a member share its
// column), in the table's order: the columns of a table of evidence.
std::vector<const EvidenceField*> evidence_fields();

// Measured depths from CSV text: a header "age,value" or "age,value,sd",
// then one measurement per row; rows without an sd take `default_sd`
// (none: every row must give one). `name` stands for the file in messages.
// Throws InputError as "NAME:LINE: what was expected".
std::vector<Evidence> read_depth_csv(std::string_view text, const std::string& name,
                                     std::optional<double> default_sd);

// The most rows an evidence file may hold: each is a term of every
// sample's likelihood.
inline constexpr std::size_t max_evidence_rows = 100000;

}  // namespace dur::host

#endif
