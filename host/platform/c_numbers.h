// Numbers read and written the same way whatever the process's locale: a
// host that embeds durhost (Python after locale.setlocale) may have set one
// whose decimal point is a comma, and strtod and printf follow it. While a
// CNumbers lives, the thread that made it reads and writes numbers as C
// does. The command never sets a locale; every thread durhost starts, and
// every call of the Python module, holds one.
#ifndef HOST_PLATFORM_C_NUMBERS_H
#define HOST_PLATFORM_C_NUMBERS_H

#include <locale.h>

namespace dur::host {

class CNumbers {
public:
    CNumbers();
    ~CNumbers();
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t previous_;
};

}  // namespace dur::host

#endif
