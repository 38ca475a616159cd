// Case-insensitive comparison under the user's LC_CTYPE. The user's locale is
// opened as an object of its own and made current for this thread only while
// the texts are decoded, so the process's global locale, and with it every
// conversion of numbers, stays "C".

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cstddef>
#include <cwchar>

#include "platform/locale_compare.h"

namespace platform {

namespace {

// Decodes the next character of [*text, end) in the current thread's locale.
// False for an invalid or incomplete sequence.
bool DecodeCharacter(const char** text, const char* end, std::mbstate_t* state,
                     wchar_t* character) {
  std::size_t used = mbrtowc(character, *text, end - *text, state);
  if (used == static_cast<std::size_t>(-1) ||
      used == static_cast<std::size_t>(-2)) {
    return false;
  }
  // A NUL byte decodes as the character 0, one byte long.
  *text += used == 0 ? 1 : used;
  return true;
}

bool EqualCharacters(const std::string& first, const std::string& second,
                     locale_t locale) {
  const char* left = first.data();
  const char* left_end = left + first.size();
  const char* right = second.data();
  const char* right_end = right + second.size();
  std::mbstate_t left_state{};
  std::mbstate_t right_state{};
  while (left < left_end && right < right_end) {
    wchar_t left_character = 0;
    wchar_t right_character = 0;
    if (!DecodeCharacter(&left, left_end, &left_state, &left_character) ||
        !DecodeCharacter(&right, right_end, &right_state, &right_character) ||
        towlower_l(left_character, locale) !=
            towlower_l(right_character, locale)) {
      return false;
    }
  }
  return left == left_end && right == right_end;
}

bool IsAscii(const std::string& text) {
  for (char character : text) {
    if (static_cast<unsigned char>(character) >= 128) return false;
  }
  return true;
}

}  // namespace

// Opening the user's locale reads its files, which costs as much as the rest
// of a refused command. It is skipped where the answer is known without it:
// texts of ASCII bytes have one character a byte in every locale, and a case
// mapping maps a character to one character, so two of them that differ in
// length differ.
bool EqualIgnoringCase(const std::string& first, const std::string& second) {
  if (first.size() != second.size() && IsAscii(first) && IsAscii(second)) {
    return false;
  }
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  // A locale setting that names no installed locale falls back to "C".
  if (locale == static_cast<locale_t>(0)) {
    locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }
  if (locale == static_cast<locale_t>(0)) return false;
  locale_t previous = uselocale(locale);
  bool equal = EqualCharacters(first, second, locale);
  uselocale(previous);
  freelocale(locale);
  return equal;
}

}  // namespace platform
