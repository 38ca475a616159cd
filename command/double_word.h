// Unsigned integers of 128 bits, kept as two 64-bit halves, with the few
// operations that the extended arithmetic needs: the full product of two
// 64-bit words, shifts, comparison, sum, difference and division by a 64-bit
// word. Written with 64-bit operations alone, so that it gives the same
// results on every processor, 32-bit ones included. Every operation is
// defined here, so that the compiler folds it into the arithmetic that uses
// it: an amount is then parsed as fast as with the compiler's own 128-bit
// type.

#ifndef SNIPWELL_COMMAND_DOUBLE_WORD_H_
#define SNIPWELL_COMMAND_DOUBLE_WORD_H_

#include <cstdint>

// The value High * 2^64 + Low.
struct DoubleWord {
  std::uint64_t High = 0;
  std::uint64_t Low = 0;
};

// Products and quotients are formed in digits of 32 bits: a product of two
// of them fits in a word. This is the largest digit.
inline constexpr std::uint64_t kLowHalf = (std::uint64_t{1} << 32) - 1;

// The exact product of two 64-bit words.
inline DoubleWord Product(std::uint64_t left, std::uint64_t right) {
  std::uint64_t left_low = left & kLowHalf;
  std::uint64_t left_high = left >> 32;
  std::uint64_t right_low = right & kLowHalf;
  std::uint64_t right_high = right >> 32;
  std::uint64_t low = left_low * right_low;
  std::uint64_t cross = left_high * right_low;
  // The second 32-bit digit of the product with its carry into the third:
  // at most (2^32 - 1)^2 + 2 * (2^32 - 1), which is 2^64 - 1.
  std::uint64_t middle =
      (low >> 32) + (cross & kLowHalf) + left_low * right_high;
  return {left_high * right_high + (cross >> 32) + (middle >> 32),
          middle << 32 | (low & kLowHalf)};
}

// The sum and the difference modulo 2^128, as unsigned integers wrap.
inline DoubleWord Sum(DoubleWord left, DoubleWord right) {
  std::uint64_t low = left.Low + right.Low;
  std::uint64_t carry = low < left.Low ? 1 : 0;
  return {left.High + right.High + carry, low};
}

inline DoubleWord Difference(DoubleWord left, DoubleWord right) {
  std::uint64_t borrow = left.Low < right.Low ? 1 : 0;
  return {left.High - right.High - borrow, left.Low - right.Low};
}

// `value` shifted by `count` bits, from 0 to 127; the bits shifted out are
// lost.
inline DoubleWord ShiftLeft(DoubleWord value, int count) {
  if (count == 0) return value;
  if (count >= 64) return {value.Low << (count - 64), 0};
  return {value.High << count | value.Low >> (64 - count), value.Low << count};
}

inline DoubleWord ShiftRight(DoubleWord value, int count) {
  if (count == 0) return value;
  if (count >= 64) return {0, value.High >> (count - 64)};
  return {value.High >> count, value.Low >> count | value.High << (64 - count)};
}

// The lowest `count` bits of `value`, from 0 (which gives 0) to 128 (which
// gives all of it).
inline DoubleWord LowBits(DoubleWord value, int count) {
  if (count >= 128) return value;
  if (count >= 64) {
    return {value.High & ((std::uint64_t{1} << (count - 64)) - 1), value.Low};
  }
  return {0, value.Low & ((std::uint64_t{1} << count) - 1)};
}

// Less than 0, 0 or more than 0 as `left` is below, equal to or above
// `right`.
inline int Compare(DoubleWord left, DoubleWord right) {
  if (left.High != right.High) return left.High < right.High ? -1 : 1;
  if (left.Low != right.Low) return left.Low < right.Low ? -1 : 1;
  return 0;
}

inline bool IsZero(DoubleWord value) {
  return value.High == 0 && value.Low == 0;
}

// The position of the top bit set in a value other than zero, from 0 to 127.
inline int TopBit(DoubleWord value) {
  if (value.High != 0) return 127 - __builtin_clzll(value.High);
  return 63 - __builtin_clzll(value.Low);
}

// One 32-bit digit of a quotient: (top * 2^32 + next) / divisor, rounded
// down, for a divisor with its top bit set, `next` below 2^32 and `top`
// below `divisor`, so that the digit is below 2^32. The estimate from the
// top half of the divisor is never too small and at most 2 too large; the
// lower half of the divisor shows whether it is too large, as long as the
// rest of the division by the top half stays below 2^32 (Knuth's algorithm
// D). An estimate of 2^32 or more always fails that check, as `top` is below
// the divisor, and the product in the check stays below 2^64.
inline std::uint64_t QuotientDigit(std::uint64_t top, std::uint64_t next,
                                   std::uint64_t divisor) {
  std::uint64_t divisor_high = divisor >> 32;
  std::uint64_t divisor_low = divisor & kLowHalf;
  std::uint64_t digit = top / divisor_high;
  std::uint64_t rest = top - digit * divisor_high;
  while (digit * divisor_low > (rest << 32 | next)) {
    --digit;
    rest += divisor_high;
    if (rest > kLowHalf) break;
  }
  return digit;
}

// The quotient of high * 2^64 + low by `divisor`, for `high` below
// `divisor`, so that it fits in 64 bits, as two digits of 32 bits; the
// remainder into `remainder`. Divisor and dividend are first shifted up
// until the top bit of the divisor is set, which changes only the remainder,
// shifted back at the end. The differences below are taken modulo 2^64:
// their exact values lie below the divisor.
inline std::uint64_t QuotientOfWord(std::uint64_t high, std::uint64_t low,
                                    std::uint64_t divisor,
                                    std::uint64_t* remainder) {
  int shift = __builtin_clzll(divisor);
  divisor <<= shift;
  std::uint64_t top = shift == 0 ? high : high << shift | low >> (64 - shift);
  low <<= shift;
  std::uint64_t next = low >> 32;
  std::uint64_t last = low & kLowHalf;
  std::uint64_t first_digit = QuotientDigit(top, next, divisor);
  std::uint64_t rest = (top << 32 | next) - first_digit * divisor;
  std::uint64_t second_digit = QuotientDigit(rest, last, divisor);
  *remainder = ((rest << 32 | last) - second_digit * divisor) >> shift;
  return first_digit << 32 | second_digit;
}

// The quotient of `dividend` by `divisor` (not zero), rounded down, and the
// remainder into `remainder`.
inline DoubleWord Quotient(DoubleWord dividend, std::uint64_t divisor,
                           std::uint64_t* remainder) {
  // The upper word below the divisor gives a quotient of one word, and saves
  // a division of the upper word.
  if (dividend.High < divisor) {
    return {0, QuotientOfWord(dividend.High, dividend.Low, divisor, remainder)};
  }
  std::uint64_t high = dividend.High / divisor;
  std::uint64_t low =
      QuotientOfWord(dividend.High % divisor, dividend.Low, divisor, remainder);
  return {high, low};
}

#endif  // SNIPWELL_COMMAND_DOUBLE_WORD_H_
