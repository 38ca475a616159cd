// The 128-bit operations as a schoolbook does them: the product from four
// products of 32-bit digits, the division as a long division in 32-bit
// digits, each digit of the quotient estimated from the top digit of the
// divisor and then corrected.

#include "command/double_word.h"

namespace {

constexpr std::uint64_t kDigitBase = std::uint64_t{1} << 32;
constexpr std::uint64_t kDigitMask = kDigitBase - 1;

int LeadingZeros(std::uint64_t bits) { return __builtin_clzll(bits); }

// The lowest `count` bits of a word, `count` from 0 to 63.
std::uint64_t LowBitsOfWord(std::uint64_t word, int count) {
  return word & ((std::uint64_t{1} << count) - 1);
}

// One 32-bit digit of a quotient: (top * 2^32 + next) / divisor, rounded
// down, for a divisor with its top bit set, `next` below 2^32 and `top`
// below `divisor`, so that the digit is below 2^32. The estimate from the
// top digit of the divisor is never too small and at most 2 too large; the
// next digit of the divisor shows whether it is too large, as long as the
// rest of the division by the top digit stays below 2^32 (Knuth's
// algorithm D).
std::uint64_t QuotientDigit(std::uint64_t top, std::uint64_t next,
                            std::uint64_t divisor) {
  std::uint64_t divisor_high = divisor >> 32;
  std::uint64_t divisor_low = divisor & kDigitMask;
  std::uint64_t digit = top / divisor_high;
  std::uint64_t rest = top - digit * divisor_high;
  while (digit >= kDigitBase || digit * divisor_low > (rest << 32 | next)) {
    --digit;
    rest += divisor_high;
    if (rest >= kDigitBase) break;
  }
  return digit;
}

// The quotient of high * 2^64 + low by `divisor`, for `high` below
// `divisor`, so that it fits in 64 bits; the remainder into `remainder`.
// Divisor and dividend are first shifted up until the top bit of the divisor
// is set, which changes only the remainder, shifted back at the end. The
// differences below are taken modulo 2^64: their exact values lie below the
// divisor.
std::uint64_t QuotientOfWord(std::uint64_t high, std::uint64_t low,
                             std::uint64_t divisor, std::uint64_t* remainder) {
  int shift = LeadingZeros(divisor);
  divisor <<= shift;
  std::uint64_t top = shift == 0 ? high : high << shift | low >> (64 - shift);
  low <<= shift;
  std::uint64_t next = low >> 32;
  std::uint64_t last = low & kDigitMask;
  std::uint64_t first_digit = QuotientDigit(top, next, divisor);
  std::uint64_t rest = (top << 32 | next) - first_digit * divisor;
  std::uint64_t second_digit = QuotientDigit(rest, last, divisor);
  *remainder = ((rest << 32 | last) - second_digit * divisor) >> shift;
  return first_digit << 32 | second_digit;
}

}  // namespace

DoubleWord Product(std::uint64_t left, std::uint64_t right) {
  std::uint64_t left_low = left & kDigitMask;
  std::uint64_t left_high = left >> 32;
  std::uint64_t right_low = right & kDigitMask;
  std::uint64_t right_high = right >> 32;
  std::uint64_t low = left_low * right_low;
  std::uint64_t cross = left_low * right_high;
  std::uint64_t other_cross = left_high * right_low;
  std::uint64_t high = left_high * right_high;
  // The second digit of the product, with the carries into the third: less
  // than 3 * 2^32.
  std::uint64_t middle =
      (low >> 32) + (cross & kDigitMask) + (other_cross & kDigitMask);
  return {high + (cross >> 32) + (other_cross >> 32) + (middle >> 32),
          middle << 32 | (low & kDigitMask)};
}

DoubleWord Sum(DoubleWord left, DoubleWord right) {
  std::uint64_t low = left.Low + right.Low;
  std::uint64_t carry = low < left.Low ? 1 : 0;
  return {left.High + right.High + carry, low};
}

DoubleWord Difference(DoubleWord left, DoubleWord right) {
  std::uint64_t borrow = left.Low < right.Low ? 1 : 0;
  return {left.High - right.High - borrow, left.Low - right.Low};
}

DoubleWord ShiftLeft(DoubleWord value, int count) {
  if (count == 0) return value;
  if (count >= 64) return {value.Low << (count - 64), 0};
  return {value.High << count | value.Low >> (64 - count), value.Low << count};
}

DoubleWord ShiftRight(DoubleWord value, int count) {
  if (count == 0) return value;
  if (count >= 64) return {0, value.High >> (count - 64)};
  return {value.High >> count, value.Low >> count | value.High << (64 - count)};
}

DoubleWord LowBits(DoubleWord value, int count) {
  if (count >= 128) return value;
  if (count >= 64) return {LowBitsOfWord(value.High, count - 64), value.Low};
  return {0, LowBitsOfWord(value.Low, count)};
}

int Compare(DoubleWord left, DoubleWord right) {
  if (left.High != right.High) return left.High < right.High ? -1 : 1;
  if (left.Low != right.Low) return left.Low < right.Low ? -1 : 1;
  return 0;
}

bool IsZero(DoubleWord value) { return value.High == 0 && value.Low == 0; }

int TopBit(DoubleWord value) {
  if (value.High != 0) return 127 - LeadingZeros(value.High);
  return 63 - LeadingZeros(value.Low);
}

DoubleWord Quotient(DoubleWord dividend, std::uint64_t divisor,
                    std::uint64_t* remainder) {
  std::uint64_t high = dividend.High / divisor;
  std::uint64_t low =
      QuotientOfWord(dividend.High % divisor, dividend.Low, divisor, remainder);
  return {high, low};
}
