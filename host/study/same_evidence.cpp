/*
 * Decides whether two studies carry the same evidence by sorting pointers to their items into one
 * common order and comparing them pair by pair, with an InputError at the first mismatch. Kind,
 * age and numbers count; an item's source only appears in messages.
 */
#include "study/same_evidence.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/host_error.h"
#include "platform/number_text.h"

namespace dur::host {
namespace {

// An item of evidence as the comparison sees it: its age and numbers.
std::vector<double> numbers_of(const Evidence& e)
{
    std::vector<double> numbers = {e.age};
    // The vectors compare place by place, age first: {10, 4} comes before {12, 1}. The places
    // correspond only between items of one kind, which is why item_before settles the kind first.
    for (const EvidenceField& field : e.kind->fields)
        numbers.push_back(e.*field.member);
    return numbers;
}

bool item_before(const Evidence* a, const Evidence* b)
{
    const int kind = std::string_view(a->kind->name).compare(b->kind->name);
    return kind != 0 ? kind < 0 : numbers_of(*a) < numbers_of(*b);
}

std::string item_text(const Evidence& e)
{
    return std::string(e.kind->name) + " at " + quoted_number(e.age) + " years, " + e.kind->found(e) + " (" +
           e.source + ")";
}

void check_carries_evidence(const Study& study)
{
    if (study.evidence.empty())
        throw InputError(study.file + ": carries no evidence; compare ranks assessments by how well each "
                                      "explains the same evidence");
}

}  // namespace

// Items are compared in a canonical order, so that the same readings
// listed otherwise still match.
void check_same_evidence(const Study& first, const Study& other)
{
    // Two empty lists would have equal sizes and pass the loop below unnoticed.
    check_carries_evidence(first);
    check_carries_evidence(other);
    // The loop below runs over the first study's items and indexes the other's with the same k, so
    // the sizes must agree.
    if (other.evidence.size() != first.evidence.size())
        throw InputError(other.file + ": " + std::to_string(other.evidence.size()) + " items of evidence, " +
                         first.file + " has " + std::to_string(first.evidence.size()) +
                         "; the studies must carry the same evidence");
    std::vector<const Evidence*> a, b;
    for (const Evidence& e : first.evidence)
        a.push_back(&e);
    for (const Evidence& e : other.evidence)
        b.push_back(&e);
    std::sort(a.begin(), a.end(), item_before);
    std::sort(b.begin(), b.end(), item_before);
    // Numbers must be exactly equal, with no tolerance. The item reported is the first to differ
    // in sorted order, not necessarily in the file's.
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k]->kind != b[k]->kind || numbers_of(*a[k]) != numbers_of(*b[k]))
            throw InputError(other.file + ": its evidence differs from " + first.file + "'s: " + item_text(*b[k]) +
                             " where " + first.file + " has " + item_text(*a[k]));
}

}  // namespace dur::host
