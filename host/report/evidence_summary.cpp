/*
 * Condenses evidence into rows for a report. Items are bucketed in an ordered map by kind name and
 * age, or by kind name alone when that gives too many buckets, and each bucket becomes a row with
 * its count, ages and number ranges. Buckets hold pointers into the caller's vector, and each row
 * keeps a pointer to its kind, so the kinds must outlive the rows.
 */
#include "report/evidence_summary.h"
#include "platform/joined_names.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace dur::host {
namespace {

std::string number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Each of the kind's numbers, "key lowest to highest" (or its one value).
std::string ranges(const EvidenceKind& kind, const std::vector<const Evidence*>& items)
{
    JoinedNames text("; ");
    for (const EvidenceField& field : kind.fields) {
        // items is never empty, because a bucket comes into being with its first item. Values
        // 0.03, 0.021 and 0.045 give "value 0.021 to 0.045".
        double low = items.front()->*field.member, high = low;
        for (const Evidence* e : items) {
            low = std::min(low, e->*field.member);
            high = std::max(high, e->*field.member);
        }
        text.add(std::string(field.key) + " " + number(low) + (high != low ? " to " + number(high) : ""));
    }
    return text.text();
}

}  // namespace

std::vector<double> inspection_ages(const std::vector<Evidence>& evidence)
{
    std::vector<double> ages;
    ages.reserve(evidence.size());
    for (const Evidence& e : evidence)
        ages.push_back(e.age);
    std::sort(ages.begin(), ages.end());
    // unique drops only equal neighbours, hence the sort first: 20, 10, 20 becomes 10, 20.
    ages.erase(std::unique(ages.begin(), ages.end()), ages.end());
    return ages;
}

std::vector<EvidenceGroup> evidence_groups(const std::vector<Evidence>& evidence, std::size_t max_rows)
{
    // By the kind's place in its table, then by age.
    std::map<std::pair<std::string, double>, std::vector<const Evidence*>> by_age;
    for (const Evidence& e : evidence)
        by_age[{e.kind->name, e.age}].push_back(&e);
    const bool per_age = by_age.size() <= max_rows;
    std::map<std::pair<std::string, double>, std::vector<const Evidence*>> groups;
    if (per_age) {
        groups = std::move(by_age);
    } else {
        // The age 0.0 is only a common key; the row's ages come from its items below.
        for (const Evidence& e : evidence)
            groups[{e.kind->name, 0.0}].push_back(&e);
    }
    std::vector<EvidenceGroup> rows;
    for (const auto& [key, items] : groups) {
        EvidenceGroup g{items.front()->kind, items.front()->age, items.front()->age, items.size(), ""};
        for (const Evidence* e : items) {
            g.first_age = std::min(g.first_age, e->age);
            g.last_age = std::max(g.last_age, e->age);
        }
        g.found = ranges(*g.kind, items);
        rows.push_back(std::move(g));
    }
    return rows;
}

}  // namespace dur::host
