// Comparison of two texts under the user's locale.

#ifndef SNIPWELL_PLATFORM_LOCALE_COMPARE_H_
#define SNIPWELL_PLATFORM_LOCALE_COMPARE_H_

#include <string>

namespace platform {

// True when the two texts are equal apart from letter case, as the user's
// locale sees it. Any failure of the comparison counts as a difference. The
// process's global locale is never changed.
bool EqualIgnoringCase(const std::string& first, const std::string& second);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_LOCALE_COMPARE_H_
