// durhost's bounds, each the constant the code checks against, with what it
// bounds and why it is there: what the reference's page of limits prints.
#ifndef HOST_CLI_LIMITS_TABLE_H
#define HOST_CLI_LIMITS_TABLE_H

#include <span>

namespace dur::host {

struct LimitRow {
    const char* what;
    double value;
    const char* unit;
    const char* why;
};

std::span<const LimitRow> limits_table();

}  // namespace dur::host

#endif
