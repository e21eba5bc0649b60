#include "platform/c_numbers.h"

namespace dur::host {
namespace {

// Made once, never freed: every thread may hold it to the end.
locale_t c_locale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

CNumbers::CNumbers() : previous_(c_locale() != static_cast<locale_t>(nullptr) ? uselocale(c_locale()) : nullptr) {}

CNumbers::~CNumbers()
{
    if (previous_ != static_cast<locale_t>(nullptr))
        uselocale(previous_);
}

}  // namespace dur::host
