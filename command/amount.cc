// Amounts are computed in the 80-bit extended format (64-bit significand,
// each operation rounded to nearest with halves to even) of command/extended.h,
// on every processor, and never with the C library's text conversions, which
// depend on the locale and round differently.

#include "command/amount.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "command/amount_text.h"
#include "command/extended.h"

namespace {

// The digits before and after the point read as one integer, each taken as
// value * 10 + digit.
Extended DigitsValue(const AmountText& parts) {
  const Extended ten = ExtendedFromInteger(10);
  Extended value = ExtendedFromInteger(0);
  for (std::string_view digits : {parts.Whole, parts.Fraction}) {
    for (char digit : digits) {
      value = Add(Multiply(value, ten), ExtendedFromInteger(digit - '0'));
    }
  }
  return value;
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
  auto fraction_digits = static_cast<std::int64_t>(parts.Fraction.size());
  Extended value =
      ScaleByPowerOfTen(DigitsValue(parts), parts.Exponent - fraction_digits);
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
