// The oracle: conversions between the program's extended type and long
// double, and the arithmetic of the program's amount conversion computed in
// long double; the text is taken apart by the program's own scanner. The x87
// rounds long double operations to 64 bits only while its precision control
// says so; the tests check that it does.

#include "test/long_double_oracle.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "command/amount_text.h"

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the oracle is the x87 80-bit extended format");

namespace {

// In memory the x87 format is the significand in 8 bytes, then the sign and
// the exponent in 2, both with the low byte first; padding follows.
constexpr std::size_t kSignificandBytes = 8;

}  // namespace

long double LongDoubleOf(Extended value) {
  long double result = 0;
  std::uint16_t top = static_cast<std::uint16_t>(value.Exponent |
                                                 (value.Negative ? 0x8000 : 0));
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &value.Significand, kSignificandBytes);
  std::memcpy(bytes + kSignificandBytes, &top, sizeof top);
  std::memcpy(&result, bytes, sizeof result);
  return result;
}

Extended ExtendedOf(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  Extended result;
  std::uint16_t top = 0;
  std::memcpy(&result.Significand, bytes, kSignificandBytes);
  std::memcpy(&top, bytes + kSignificandBytes, sizeof top);
  result.Negative = (top & 0x8000) != 0;
  result.Exponent = static_cast<std::uint16_t>(top & 0x7FFF);
  return result;
}

Extended Canonical(Extended value) {
  constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  if (value.Exponent == 0) {
    value.Significand &= ~kIntegerBit;
  } else {
    value.Significand |= kIntegerBit;
  }
  return value;
}

bool SameExtended(Extended left, Extended right) {
  auto is_nan = [](Extended value) {
    return value.Exponent == 0x7FFF &&
           value.Significand != (std::uint64_t{1} << 63);
  };
  if (is_nan(left) || is_nan(right)) return is_nan(left) && is_nan(right);
  return left.Negative == right.Negative && left.Exponent == right.Exponent &&
         left.Significand == right.Significand;
}

bool SameDouble(double left, double right) {
  if (std::isnan(left) || std::isnan(right)) {
    return std::isnan(left) && std::isnan(right);
  }
  std::uint64_t left_bits = 0;
  std::uint64_t right_bits = 0;
  std::memcpy(&left_bits, &left, sizeof left_bits);
  std::memcpy(&right_bits, &right, sizeof right_bits);
  return left_bits == right_bits;
}

// From here on, the arithmetic of the amount conversion as the program
// computed it before it had a type of its own, with long double in place of
// that type, from the parts that the program's own scanner takes apart.
namespace {

long double DigitsValue(const AmountText& parts) {
  long double value = 0;
  for (std::string_view digits : {parts.Whole, parts.Fraction}) {
    for (char digit : digits) value = value * 10 + (digit - '0');
  }
  return value;
}

long double PowerOfTen(std::int64_t power) {
  long double result = 1;
  if (power <= 27) {
    for (std::int64_t step = 0; step < power; ++step) result *= 10;
    return result;
  }
  long double square = 10;
  while (power > 0) {
    if ((power & 1) != 0) result *= square;
    square *= square;
    power >>= 1;
  }
  return result;
}

long double ScaleByPowerOfTen(long double value, std::int64_t power) {
  if (value == 0) return 0;
  constexpr std::int64_t kLargestStep = 4900;
  if (power > kLargestStep) return value * PowerOfTen(power);
  while (power < -kLargestStep && value != 0) {
    value /= PowerOfTen(kLargestStep);
    power += kLargestStep;
  }
  return power >= 0 ? value * PowerOfTen(power) : value / PowerOfTen(-power);
}

}  // namespace

bool LongDoubleParseAmount(const std::string& text, double* amount) {
  AmountText parts;
  if (!ReadAmountText(text, &parts)) return false;
  auto fraction_digits = static_cast<std::int64_t>(parts.Fraction.size());
  long double value =
      ScaleByPowerOfTen(DigitsValue(parts), parts.Exponent - fraction_digits);
  if (!std::isfinite(value)) return false;
  double result = static_cast<double>(parts.Negative ? -value : value);
  if (std::isinf(result)) return false;
  *amount = result;
  return true;
}

bool LongDoubleRoundByteCount(double amount, std::int32_t bytes_per_unit,
                              std::int32_t* byte_count) {
  long double bytes = std::nearbyint(static_cast<long double>(amount) *
                                     static_cast<long double>(bytes_per_unit));
  if (!(bytes >= 0 && bytes <= std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  *byte_count = static_cast<std::int32_t>(bytes);
  return true;
}
