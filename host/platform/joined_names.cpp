/*
 * Joins the collected names in the order they were added.
 */
#include "platform/joined_names.h"

namespace dur::host {

std::string JoinedNames::text() const
{
    std::string text;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // With two names only last_ appears, as in "a or b".
        if (i > 0)
            text += i + 1 == names_.size() ? last_ : separator_;
        text += names_[i];
    }
    return text;
}

}  // namespace dur::host
