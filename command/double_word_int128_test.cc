// Tests of the 128-bit operations against the compiler's own unsigned
// __int128, on the compilers that have it (CMake adds this file only
// there): millions of operands from a fixed seed, weighted towards the
// values where carries, borrows and the corrections of a quotient digit
// happen: runs of ones and zeros, powers of two and their neighbours, short
// words, and dividends just below a multiple of the divisor.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "command/double_word.h"
#include "test/extended_hex.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

using Random = std::mt19937_64;

// Operands per operation.
constexpr int kRounds = 1 << 20;

Wide WideOf(DoubleWord value) {
  return static_cast<Wide>(value.High) << 64 | value.Low;
}

DoubleWord DoubleWordOf(Wide value) {
  return {static_cast<std::uint64_t>(value >> 64),
          static_cast<std::uint64_t>(value)};
}

int Between(Random* random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(*random);
}

// A word of any kind, most of them with a structure that uniform bits
// almost never have.
std::uint64_t AnyWord(Random* random) {
  std::uint64_t bits = (*random)();
  switch (Between(random, 0, 5)) {
    case 0:
      return bits >> Between(random, 0, 63);  // a short word
    case 1: {
      // A run of ones, a few low bits changed.
      std::uint64_t ones = ~std::uint64_t{0} << Between(random, 0, 63);
      return (ones >> Between(random, 0, 63)) ^ (bits & 0xF);
    }
    case 2: {
      // A power of two and a neighbour.
      std::uint64_t power = std::uint64_t{1} << Between(random, 0, 63);
      return power + static_cast<std::uint64_t>(Between(random, -2, 2));
    }
    case 3:
      // The halves alike, as in 2^63 + 2^32 - 1.
      return (bits & 0xFFFFFFFF00000000) |
             ((bits & 1) != 0 ? 0xFFFFFFFF : bits >> 63);
    default:
      return bits;
  }
}

DoubleWord AnyDoubleWord(Random* random) {
  return {AnyWord(random), AnyWord(random)};
}

// The text of a failure: both results.
std::string Results(DoubleWord ours, Wide wide) {
  return " gives " + HexOf(ours) + ", the compiler " +
         HexOf(DoubleWordOf(wide));
}

TEST(DoubleWordInt128Test, ProductMatchesTheCompiler) {
  Random random(1);
  for (int round = 0; round < kRounds; ++round) {
    std::uint64_t left = AnyWord(&random);
    std::uint64_t right = AnyWord(&random);
    DoubleWord product = Product(left, right);
    Wide wide = Wide{left} * right;
    ASSERT_TRUE(WideOf(product) == wide)
        << "Product(" << HexOf(DoubleWord{0, left}) << ", "
        << HexOf(DoubleWord{0, right}) << ")" << Results(product, wide);
  }
}

TEST(DoubleWordInt128Test, SumAndDifferenceMatchTheCompiler) {
  Random random(2);
  for (int round = 0; round < kRounds; ++round) {
    DoubleWord left = AnyDoubleWord(&random);
    DoubleWord right = AnyDoubleWord(&random);
    DoubleWord sum = Sum(left, right);
    DoubleWord difference = Difference(left, right);
    Wide wide_sum = WideOf(left) + WideOf(right);
    Wide wide_difference = WideOf(left) - WideOf(right);
    ASSERT_TRUE(WideOf(sum) == wide_sum)
        << "Sum(" << HexOf(left) << ", " << HexOf(right) << ")"
        << Results(sum, wide_sum);
    ASSERT_TRUE(WideOf(difference) == wide_difference)
        << "Difference(" << HexOf(left) << ", " << HexOf(right) << ")"
        << Results(difference, wide_difference);
  }
}

TEST(DoubleWordInt128Test, ShiftsMatchTheCompiler) {
  Random random(3);
  for (int round = 0; round < kRounds; ++round) {
    DoubleWord value = AnyDoubleWord(&random);
    int count = Between(&random, 0, 127);
    DoubleWord left = ShiftLeft(value, count);
    DoubleWord right = ShiftRight(value, count);
    Wide wide_left = WideOf(value) << count;
    Wide wide_right = WideOf(value) >> count;
    ASSERT_TRUE(WideOf(left) == wide_left)
        << "ShiftLeft(" << HexOf(value) << ", " << count << ")"
        << Results(left, wide_left);
    ASSERT_TRUE(WideOf(right) == wide_right)
        << "ShiftRight(" << HexOf(value) << ", " << count << ")"
        << Results(right, wide_right);
    int low_count = Between(&random, 0, 128);
    DoubleWord low = LowBits(value, low_count);
    Wide mask = low_count == 128 ? ~Wide{0} : (Wide{1} << low_count) - 1;
    ASSERT_TRUE(WideOf(low) == (WideOf(value) & mask))
        << "LowBits(" << HexOf(value) << ", " << low_count << ")"
        << Results(low, WideOf(value) & mask);
  }
}

TEST(DoubleWordInt128Test, CompareAndTopBitMatchTheCompiler) {
  Random random(4);
  for (int round = 0; round < kRounds; ++round) {
    DoubleWord left = AnyDoubleWord(&random);
    // Often a right operand with the same upper word, or the same value.
    DoubleWord right = AnyDoubleWord(&random);
    if (Between(&random, 0, 2) == 0) right.High = left.High;
    if (Between(&random, 0, 9) == 0) right = left;
    int order = Compare(left, right);
    ASSERT_EQ(order < 0, WideOf(left) < WideOf(right))
        << HexOf(left) << " against " << HexOf(right);
    ASSERT_EQ(order > 0, WideOf(left) > WideOf(right))
        << HexOf(left) << " against " << HexOf(right);
    ASSERT_EQ(IsZero(left), WideOf(left) == 0) << HexOf(left);
    if (!IsZero(left)) {
      int position = 127;
      while ((WideOf(left) >> position) == 0) --position;
      ASSERT_EQ(TopBit(left), position) << HexOf(left);
    }
  }
}

TEST(DoubleWordInt128Test, QuotientMatchesTheCompiler) {
  Random random(5);
  for (int round = 0; round < kRounds; ++round) {
    std::uint64_t divisor = AnyWord(&random);
    if (divisor == 0) divisor = 1;
    DoubleWord dividend = AnyDoubleWord(&random);
    // Often just below a multiple of the divisor, where the estimate of a
    // digit is most often too large.
    if (Between(&random, 0, 3) == 0) {
      Wide multiple = Wide{divisor} * AnyWord(&random);
      dividend =
          DoubleWordOf(multiple - static_cast<Wide>(Between(&random, 1, 3)));
    }
    std::uint64_t remainder = 0;
    DoubleWord quotient = Quotient(dividend, divisor, &remainder);
    Wide wide_quotient = WideOf(dividend) / divisor;
    auto wide_remainder =
        static_cast<std::uint64_t>(WideOf(dividend) % divisor);
    ASSERT_TRUE(WideOf(quotient) == wide_quotient &&
                remainder == wide_remainder)
        << "Quotient(" << HexOf(dividend) << ", "
        << HexOf(DoubleWord{0, divisor}) << ")"
        << Results(quotient, wide_quotient) << ", remainder " << remainder
        << " against " << wide_remainder;
  }
}

}  // namespace
