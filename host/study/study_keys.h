// Every key a study file may hold, table by table: its type, unit, what a
// study that leaves it out gets, the values it allows and what it means.
// The readers take their lists of keys from here, the manual's reference is
// printed from it, and a test holds each fallback to what the reader does.
#ifndef HOST_STUDY_STUDY_KEYS_H
#define HOST_STUDY_STUDY_KEYS_H

#include <span>
#include <string_view>
#include <vector>

namespace dur::host {

struct StudyKey {
    // Where the key is written: "" for the top level, else the table as a
    // file heads it ("time", "member", "inputs.SYMBOL", "evidence" for each
    // [[evidence]], ...).
    const char* table;
    const char* key;
    const char* type;
    const char* unit;  // "" where it has none
    // What a study without it gets: a value as the file would write it
    // (1.3, "lhs"), or words: "required", "none", or how it is chosen.
    const char* fallback;
    const char* allowed;
    const char* meaning;
};

std::span<const StudyKey> study_key_table();

// The keys of one table, in the table's order (which messages keep).
std::vector<const char*> study_keys_of(std::string_view table);

// The tables, in the order they first appear.
std::vector<const char*> study_key_tables();

}  // namespace dur::host

#endif
