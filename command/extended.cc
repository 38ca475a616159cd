// The extended format in integer arithmetic. Each operation forms its exact
// result, or enough of it, in the 128 bits of command/double_word.h: the
// product of two significands exactly, a quotient to 125 bits or more with a
// flag for the remainder, a sum with 62 bits below the last bit of the larger
// operand. One function then rounds that to the precision and the range of
// the target format, and the same function serves the conversion to double.

#include "command/extended.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "command/double_word.h"

static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "double must be the IEEE 754 64-bit format");

namespace {

constexpr int kBias = 16383;
constexpr std::uint16_t kTopExponent = 32767;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

// A format to round into: the significant bits it keeps, the power of two of
// the last bit of its denormals, and the power of two of the top bit of its
// largest finite value.
struct Format {
  int Digits;
  int LowestUnit;
  int HighestPower;
};

constexpr Format kExtendedFormat = {64, 1 - kBias - 63, kBias};
constexpr Format kDoubleFormat = {53, -1074, 1023};

// A finite value other than zero as Significand * 2^Power, with bit 63 of
// Significand set, denormals included.
struct Magnitude {
  std::uint64_t Significand;
  int Power;
};

// A value rounded into a format: Significand * 2^Power, with at most Digits
// bits in Significand; or too large for the format.
struct Rounded {
  std::uint64_t Significand;
  int Power;
  bool Overflow;
};

int LeadingZeros(std::uint64_t bits) { return __builtin_clzll(bits); }

// The word as a double word, its upper half zero.
DoubleWord Widen(std::uint64_t word) { return {0, word}; }

// `value` shifted right by `drop` bits (at least 1), rounded to nearest with
// halves to even. `inexact` says that the exact value lies a little above
// `value`, by less than one unit of its last bit: a half then rounds up.
DoubleWord ShiftRightRounded(DoubleWord value, int drop, bool inexact) {
  // value < 2^128 <= 2^(drop - 1): less than half a unit of the result.
  if (drop > 128) return {};
  DoubleWord kept = drop == 128 ? DoubleWord{} : ShiftRight(value, drop);
  int side = Compare(LowBits(value, drop), ShiftLeft(Widen(1), drop - 1));
  bool up = side > 0 || (side == 0 && (inexact || (kept.Low & 1) != 0));
  return up ? Sum(kept, Widen(1)) : kept;
}

// Rounds `value` * 2^`power` (`value` not zero; a little more when `inexact`)
// into the format: to its precision where the value is normal, and to the
// last bit of its denormals below that, so that underflow is gradual. A
// value that is inexact always has more bits than the format keeps.
Rounded RoundInto(DoubleWord value, int power, bool inexact,
                  const Format& format) {
  int top = TopBit(value) + power;
  int unit = std::max(top - (format.Digits - 1), format.LowestUnit);
  int drop = unit - power;
  DoubleWord kept = drop > 0 ? ShiftRightRounded(value, drop, inexact)
                             : ShiftLeft(value, -drop);
  // Rounding up may reach the next power of two.
  if (!IsZero(ShiftRight(kept, format.Digits))) {
    kept = ShiftRight(kept, 1);
    ++unit;
  }
  return {kept.Low, unit, unit + format.Digits - 1 > format.HighestPower};
}

Extended Zero(bool negative) { return {negative, 0, 0}; }

Extended Infinity(bool negative) {
  return {negative, kTopExponent, kIntegerBit};
}

// The NaN of an invalid operation, the x87's "indefinite".
Extended InvalidResult() {
  return {true, kTopExponent, kIntegerBit | kQuietBit};
}

bool IsInfinity(Extended value) {
  return value.Exponent == kTopExponent && value.Significand == kIntegerBit;
}

bool IsNaN(Extended value) {
  return value.Exponent == kTopExponent && value.Significand != kIntegerBit;
}

// A NaN operand, quieted. Which of two NaNs comes through is not the x87's
// choice; no amount ever meets a NaN.
Extended NaNOperand(Extended left, Extended right) {
  Extended nan = IsNaN(left) ? left : right;
  nan.Significand |= kQuietBit;
  return nan;
}

// The fields of a value rounded into the extended format.
Extended Pack(bool negative, const Rounded& rounded) {
  if (rounded.Overflow) return Infinity(negative);
  if ((rounded.Significand & kIntegerBit) == 0) {
    return {negative, 0, rounded.Significand};  // a denormal, or zero
  }
  return {negative, static_cast<std::uint16_t>(rounded.Power + 63 + kBias),
          rounded.Significand};
}

Extended RoundToExtended(bool negative, DoubleWord value, int power,
                         bool inexact) {
  return Pack(negative, RoundInto(value, power, inexact, kExtendedFormat));
}

// For a finite value other than zero.
Magnitude MagnitudeOf(Extended value) {
  int power = std::max<int>(value.Exponent, 1) - kBias - 63;
  int shift = LeadingZeros(value.Significand);
  return {value.Significand << shift, power - shift};
}

bool IsBelow(Magnitude left, Magnitude right) {
  return left.Power < right.Power ||
         (left.Power == right.Power && left.Significand < right.Significand);
}

// The sum of two finite values other than zero. Both significands are placed
// 62 bits up in 128, so that a sum cannot carry out of them and a difference
// keeps 62 bits below the last bit of the larger operand. Bits of the smaller
// one shifted out beyond those make the result inexact.
Extended FiniteSum(Extended left, Extended right) {
  Magnitude larger = MagnitudeOf(left);
  Magnitude smaller = MagnitudeOf(right);
  if (IsBelow(larger, smaller)) {
    std::swap(larger, smaller);
    std::swap(left, right);
  }
  int distance = larger.Power - smaller.Power;
  DoubleWord large = ShiftLeft(Widen(larger.Significand), 62);
  DoubleWord small = ShiftLeft(Widen(smaller.Significand), 62);
  bool inexact = true;
  if (distance >= 128) {
    small = {};
  } else {
    inexact = !IsZero(LowBits(small, distance));
    small = ShiftRight(small, distance);
  }
  int power = larger.Power - 62;
  if (left.Negative == right.Negative) {
    return RoundToExtended(left.Negative, Sum(large, small), power, inexact);
  }
  // With bits lost, the exact difference lies a little below large - small,
  // so a little above one less.
  DoubleWord difference =
      Difference(Difference(large, small), Widen(inexact ? 1 : 0));
  // An exact zero is positive when rounding to nearest.
  if (IsZero(difference)) return Zero(false);
  return RoundToExtended(left.Negative, difference, power, inexact);
}

std::uint64_t BitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double DoubleOfBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

constexpr std::uint64_t kDoubleSign = std::uint64_t{1} << 63;
constexpr std::uint64_t kDoubleInfinity = std::uint64_t{0x7FF} << 52;
constexpr std::uint64_t kDoubleHiddenBit = std::uint64_t{1} << 52;
constexpr std::uint64_t kDoubleQuietBit = std::uint64_t{1} << 51;
constexpr int kDoubleBias = 1023;

// The double of a value rounded into the double format.
double DoubleOf(bool negative, const Rounded& rounded) {
  std::uint64_t bits = negative ? kDoubleSign : 0;
  if (rounded.Overflow) {
    bits |= kDoubleInfinity;
  } else if (rounded.Significand >= kDoubleHiddenBit) {
    int exponent = rounded.Power + 52 + kDoubleBias;
    bits |= static_cast<std::uint64_t>(exponent) << 52 |
            (rounded.Significand - kDoubleHiddenBit);
  } else {
    bits |= rounded.Significand;  // a subnormal double
  }
  return DoubleOfBits(bits);
}

}  // namespace

// The magnitude fits in the significand as it is: it needs no rounding, only
// a shift up to its integer bit.
Extended ExtendedFromInteger(std::int64_t integer) {
  if (integer == 0) return Zero(false);
  auto magnitude = static_cast<std::uint64_t>(integer);
  if (integer < 0) magnitude = 0 - magnitude;
  int shift = LeadingZeros(magnitude);
  return {integer < 0, static_cast<std::uint16_t>(kBias + 63 - shift),
          magnitude << shift};
}

Extended ExtendedFromDouble(double value) {
  std::uint64_t bits = BitsOf(value);
  bool negative = (bits & kDoubleSign) != 0;
  auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = bits & (kDoubleHiddenBit - 1);
  if (exponent == 0x7FF) {
    if (fraction == 0) return Infinity(negative);
    return {negative, kTopExponent, kIntegerBit | kQuietBit | fraction << 11};
  }
  if (exponent == 0 && fraction == 0) return Zero(negative);
  std::uint64_t significand =
      exponent == 0 ? fraction : fraction | kDoubleHiddenBit;
  int power = std::max(exponent, 1) - kDoubleBias - 52;
  return RoundToExtended(negative, Widen(significand), power, false);
}

Extended Add(Extended left, Extended right) {
  if (IsNaN(left) || IsNaN(right)) return NaNOperand(left, right);
  if (IsInfinity(left) || IsInfinity(right)) {
    if (IsInfinity(left) && IsInfinity(right) &&
        left.Negative != right.Negative) {
      return InvalidResult();
    }
    return IsInfinity(left) ? left : right;
  }
  if (IsZero(right)) {
    return IsZero(left) ? Zero(left.Negative && right.Negative) : left;
  }
  if (IsZero(left)) return right;
  return FiniteSum(left, right);
}

Extended Multiply(Extended left, Extended right) {
  bool negative = left.Negative != right.Negative;
  if (IsNaN(left) || IsNaN(right)) return NaNOperand(left, right);
  if (IsInfinity(left) || IsInfinity(right)) {
    if (IsZero(left) || IsZero(right)) return InvalidResult();
    return Infinity(negative);
  }
  if (IsZero(left) || IsZero(right)) return Zero(negative);
  Magnitude first = MagnitudeOf(left);
  Magnitude second = MagnitudeOf(right);
  return RoundToExtended(negative,
                         Product(first.Significand, second.Significand),
                         first.Power + second.Power, false);
}

// The quotient of the significands is taken in two steps of 64 bits: the
// first gives 64 or 65 bits, the second 64 more, and what is left over only
// tells whether the quotient is exact.
Extended Divide(Extended dividend, Extended divisor) {
  bool negative = dividend.Negative != divisor.Negative;
  if (IsNaN(dividend) || IsNaN(divisor)) return NaNOperand(dividend, divisor);
  if (IsInfinity(dividend)) {
    return IsInfinity(divisor) ? InvalidResult() : Infinity(negative);
  }
  if (IsInfinity(divisor)) return Zero(negative);
  if (IsZero(divisor)) {
    return IsZero(dividend) ? InvalidResult() : Infinity(negative);
  }
  if (IsZero(dividend)) return Zero(negative);
  Magnitude top = MagnitudeOf(dividend);
  Magnitude bottom = MagnitudeOf(divisor);
  std::uint64_t remainder = 0;
  DoubleWord first =
      Quotient({top.Significand, 0}, bottom.Significand, &remainder);
  DoubleWord second = Quotient({remainder, 0}, bottom.Significand, &remainder);
  bool inexact = remainder != 0 || (second.Low & 3) != 0;
  // The first step leaves the low 62 bits of its shifted quotient clear for
  // the top 62 bits of the second.
  return RoundToExtended(negative,
                         Sum(ShiftLeft(first, 62), ShiftRight(second, 2)),
                         top.Power - bottom.Power - 126, inexact);
}

Extended Negate(Extended value) {
  value.Negative = !value.Negative;
  return value;
}

bool IsZero(Extended value) {
  return value.Exponent == 0 && value.Significand == 0;
}

bool IsFinite(Extended value) { return value.Exponent != kTopExponent; }

double ToDouble(Extended value) {
  // A NaN keeps its sign and the top of its payload, and is quiet.
  if (IsNaN(value)) {
    return DoubleOfBits((value.Negative ? kDoubleSign : 0) | kDoubleInfinity |
                        kDoubleQuietBit |
                        (value.Significand & ~kIntegerBit) >> 11);
  }
  if (IsInfinity(value)) return DoubleOf(value.Negative, {0, 0, true});
  if (IsZero(value)) return value.Negative ? -0.0 : 0.0;
  Magnitude magnitude = MagnitudeOf(value);
  return DoubleOf(value.Negative,
                  RoundInto(Widen(magnitude.Significand), magnitude.Power,
                            false, kDoubleFormat));
}

bool RoundToInteger(Extended value, std::int64_t* integer) {
  if (!IsFinite(value)) return false;
  if (IsZero(value)) {
    *integer = 0;
    return true;
  }
  Magnitude magnitude = MagnitudeOf(value);
  // From 2^63 on, the value is a whole number already.
  if (magnitude.Power > 0) return false;
  DoubleWord rounded = Widen(magnitude.Significand);
  if (magnitude.Power < 0) {
    rounded = ShiftRightRounded(rounded, -magnitude.Power, false);
  }
  int side = Compare(rounded, Widen(kIntegerBit));
  if (side > 0 || (side == 0 && !value.Negative)) return false;
  std::uint64_t whole = rounded.Low;
  if (whole == 0) {
    *integer = 0;
  } else if (value.Negative) {
    *integer = -static_cast<std::int64_t>(whole - 1) - 1;
  } else {
    *integer = static_cast<std::int64_t>(whole);
  }
  return true;
}
