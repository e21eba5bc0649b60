// The text that one call's screening builds.
#ifndef FRAME_ERROR_REPORT_H
#define FRAME_ERROR_REPORT_H

#include <cstddef>

namespace dur {

// Built only on the path of a vector that breaks a rule (the admissible path
// tests its rows inline and never creates one), on that path's stack.
// Screening resets only `length` and `flagged`, never clears `text`.
struct ErrorReport {
    static constexpr std::size_t capacity = 5000;  // characters, terminator included

    std::size_t length;
    bool flagged;
    char text[capacity];
};

}  // namespace dur

#endif
