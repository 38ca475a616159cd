// Case-insensitive comparison under the user's locale on Windows:
// CompareStringA over the full length of both texts, bytes in the ANSI code
// page. Only CSTR_EQUAL counts as equal; a failure of the call (0) and every
// other result mean that the texts differ.

#include <windows.h>

#include <climits>

#include "platform/locale_compare.h"

namespace platform {

// The lengths are passed explicitly, so a NUL byte inside a text does not end
// it. CompareStringA takes them as int: a longer text cannot be compared
// whole, and is never equal to anything.
bool EqualIgnoringCase(const std::string& first, const std::string& second) {
  if (first.size() > INT_MAX || second.size() > INT_MAX) return false;
  int result = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE,
                              first.data(), static_cast<int>(first.size()),
                              second.data(), static_cast<int>(second.size()));
  return result == CSTR_EQUAL;
}

}  // namespace platform
