// Amounts are computed in the 80-bit extended format (64-bit significand,
// each operation rounded to nearest with halves to even) of command/extended.h,
// on every processor, and never with the C library's text conversions, which
// depend on the locale and round differently.

#include "command/amount.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "command/extended.h"

namespace {

// The parts of an amount as written: its digits read as one integer, how many
// of them stand after the point, and the exponent.
struct AmountText {
  Extended Digits = ExtendedFromInteger(0);
  std::int64_t FractionDigits = 0;
  int Exponent = 0;
  bool Negative = false;
};

bool IsDigit(char character) { return character >= '0' && character <= '9'; }

// Accumulates digits as value * 10 + digit; returns how many were taken.
std::int64_t TakeDigits(const std::string& text, std::size_t* position,
                        Extended* value) {
  const Extended ten = ExtendedFromInteger(10);
  std::int64_t count = 0;
  while (*position < text.size() && IsDigit(text[*position])) {
    *value =
        Add(Multiply(*value, ten), ExtendedFromInteger(text[*position] - '0'));
    ++*position;
    ++count;
  }
  return count;
}

// The exponent's digits are taken only while its value is below 500, so it
// stays at most 4999; a digit after that is left for the caller to refuse.
int TakeExponent(const std::string& text, std::size_t* position) {
  bool negative = false;
  if (*position < text.size() &&
      (text[*position] == '+' || text[*position] == '-')) {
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

bool ReadAmountText(const std::string& text, AmountText* parts) {
  std::size_t position = 0;
  SkipSpaces(text, &position);
  if (position < text.size() &&
      (text[position] == '+' || text[position] == '-')) {
    parts->Negative = text[position] == '-';
    ++position;
  }
  bool has_mantissa = TakeDigits(text, &position, &parts->Digits) > 0;
  if (position < text.size() && text[position] == '.') {
    ++position;
    has_mantissa = true;
    parts->FractionDigits = TakeDigits(text, &position, &parts->Digits);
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

// Ten to the power `power` (at least 0). Up to 10^27 every step is exact, as
// 5^27 still fits in 64 bits. Beyond that the power is formed by repeated
// squaring, so it carries at most about 26 roundings (13 squarings and 13
// products for powers up to 4999); past 10^4932 it overflows to infinity.
Extended PowerOfTen(std::int64_t power) {
  const Extended ten = ExtendedFromInteger(10);
  Extended result = ExtendedFromInteger(1);
  if (power <= 27) {
    for (std::int64_t step = 0; step < power; ++step) {
      result = Multiply(result, ten);
    }
    return result;
  }
  Extended square = ten;
  while (power > 0) {
    if ((power & 1) != 0) result = Multiply(result, square);
    square = Multiply(square, square);
    power >>= 1;
  }
  return result;
}

// `value` (a whole number) times ten to the power `power`, with one rounding
// where the power is exact. A power of ten beyond the extended range is
// applied in steps: a whole number of at least 1 times it overflows in any
// case, and a quotient shrinks to zero within a few steps.
Extended ScaleByPowerOfTen(Extended value, std::int64_t power) {
  if (IsZero(value)) return value;
  constexpr std::int64_t kLargestStep = 4900;
  if (power > kLargestStep) return Multiply(value, PowerOfTen(power));
  while (power < -kLargestStep && !IsZero(value)) {
    value = Divide(value, PowerOfTen(kLargestStep));
    power += kLargestStep;
  }
  return power >= 0 ? Multiply(value, PowerOfTen(power))
                    : Divide(value, PowerOfTen(-power));
}

}  // namespace

bool ParseAmount(const std::string& text, double* amount) {
  AmountText parts;
  if (!ReadAmountText(text, &parts)) return false;
  Extended value =
      ScaleByPowerOfTen(parts.Digits, parts.Exponent - parts.FractionDigits);
  if (!IsFinite(value)) return false;
  double result = ToDouble(parts.Negative ? Negate(value) : value);
  if (std::isinf(result)) return false;
  *amount = result;
  return true;
}

bool RoundByteCount(double amount, std::int32_t bytes_per_unit,
                    std::int32_t* byte_count) {
  std::int64_t bytes = 0;
  // -0 rounds to 0 and passes.
  if (!RoundToInteger(Multiply(ExtendedFromDouble(amount),
                               ExtendedFromInteger(bytes_per_unit)),
                      &bytes) ||
      bytes < 0 || bytes > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  *byte_count = static_cast<std::int32_t>(bytes);
  return true;
}
