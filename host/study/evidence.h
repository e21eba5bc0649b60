// What an inspection found, as a study carries it: measured depths, an
// inspection that found no corrosion, an imperfect indication of
// corrosion. Each item is a likelihood of the inputs; the items are taken
// as independent given the inputs.
#ifndef HOST_STUDY_EVIDENCE_H
#define HOST_STUDY_EVIDENCE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dur::host {

enum class EvidenceKind {
    depth,          // a depth measured at an age, with a normal error of sd
    no_initiation,  // no corrosion found at an age
    indication,     // corrosion indicated at an age, by a test with a probability
                    // of detection and a false-call rate
};

struct Evidence {
    EvidenceKind kind;
    double age;               // years
    double value = 0.0;       // depth: the measured depth, in the depth export's unit
    double sd = 0.0;          // depth: the measurement error's standard deviation
    double pod = 0.0;         // indication: P(indication | initiated)
    double false_call = 0.0;  // indication: P(indication | not initiated)
    std::string source;       // "FILE:LINE", where it is given
};

// "depth", "no_initiation", "indication"
const char* evidence_kind_name(EvidenceKind kind);
std::optional<EvidenceKind> find_evidence_kind(std::string_view name);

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
