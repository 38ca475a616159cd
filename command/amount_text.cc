// The scanner of an amount's text: a position moves over the text, each
// step takes one part of the syntax or nothing.

#include "command/amount_text.h"

#include <cstddef>

namespace {

bool IsDigit(char character) { return character >= '0' && character <= '9'; }

bool IsSign(const std::string& text, std::size_t position) {
  return position < text.size() &&
         (text[position] == '+' || text[position] == '-');
}

// The digits that start at `position`, which moves past them.
std::string_view TakeDigits(const std::string& text, std::size_t* position) {
  std::size_t start = *position;
  while (*position < text.size() && IsDigit(text[*position])) ++*position;
  return std::string_view(text.data() + start, *position - start);
}

// The exponent's digits are taken only while its value is below 500, so it
// stays at most 4999; a digit after that is left for the caller to refuse.
int TakeExponent(const std::string& text, std::size_t* position) {
  bool negative = false;
  if (IsSign(text, *position)) {
    negative = text[*position] == '-';
    ++*position;
  }
  int value = 0;
  while (*position < text.size() && IsDigit(text[*position]) && value < 500) {
    value = value * 10 + (text[*position] - '0');
    ++*position;
  }
  return negative ? -value : value;
}

void SkipSpaces(const std::string& text, std::size_t* position) {
  while (*position < text.size() && text[*position] == ' ') ++*position;
}

}  // namespace

bool ReadAmountText(const std::string& text, AmountText* parts) {
  std::size_t position = 0;
  SkipSpaces(text, &position);
  if (IsSign(text, position)) {
    parts->Negative = text[position] == '-';
    ++position;
  }
  parts->Whole = TakeDigits(text, &position);
  bool has_mantissa = !parts->Whole.empty();
  if (position < text.size() && text[position] == '.') {
    ++position;
    has_mantissa = true;
    parts->Fraction = TakeDigits(text, &position);
  }
  if (!has_mantissa) return false;
  if (position < text.size() &&
      (text[position] == 'e' || text[position] == 'E')) {
    ++position;
    parts->Exponent = TakeExponent(text, &position);
  }
  SkipSpaces(text, &position);
  return position == text.size();
}
