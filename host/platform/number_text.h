// Numbers as users write them on the command line and in CSV cells: the whole
// text must be a number a double can hold.
#ifndef HOST_PLATFORM_NUMBER_TEXT_H
#define HOST_PLATFORM_NUMBER_TEXT_H

#include <string>

namespace dur::host {

struct NumberText {
    enum class Problem { none, not_a_number, out_of_range };
    double value = 0.0;
    Problem problem = Problem::none;
};

// "inf" and "nan" are numbers; "1e999" (overflows) and "1e-400" (a non-zero
// value that rounds to zero) are out of range.
NumberText parse_number(const std::string& text);

// The message for a problem with `shown`, the text as the message quotes it:
// "abc is not a number", "1e999 is out of range (...)".
std::string number_problem(const std::string& shown, NumberText::Problem problem);

// A double as durhost writes it into CSV cells and plot scripts: ten
// significant digits, and "nan", "inf", "-inf".
std::string format_number(double v);

// A double in the shortest text that reads back as the same double
// ("nan", "inf", "-inf" for those), for files that must keep every bit.
std::string exact_number(double v);

// A double as a message quotes it: six significant digits ("%.6g").
std::string quoted_number(double v);

}  // namespace dur::host

#endif
