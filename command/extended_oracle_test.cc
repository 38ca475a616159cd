// Tests of the extended arithmetic against the processor's own: on x86,
// long double is the same 80-bit format, and each operation must give the
// same fields as the x87 gives for the same operands. The operands are drawn
// from a fixed seed, from every magnitude and from the places where rounding
// goes wrong first: exact halves, values next to a power of two, denormals,
// and results at the ends of the range. A failure shows the operands and both
// results in hexadecimal, as the x87 stores them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "command/extended.h"
#include "test/long_double_oracle.h"

namespace {

using Random = std::mt19937_64;

constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr int kBias = 16383;
constexpr int kTopExponent = 32767;
// The end of the signed 64-bit range.
constexpr long double kTwoToThe63 = 9223372036854775808.0L;
// Random operand pairs per operation.
constexpr int kPairs = 400000;

std::uint64_t Bits(Random* random) { return (*random)(); }

int Between(Random* random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(*random);
}

// A significand with only its top `length` bits free (1 to 64): products
// and sums of short significands come out exact or exactly halfway.
std::uint64_t ShortSignificand(Random* random, int length) {
  std::uint64_t bits = Bits(random) | kIntegerBit;
  return length >= 64 ? bits : bits & ~((kIntegerBit >> (length - 1)) - 1);
}

// A significand next to a power of two, or with a pattern that rounds at
// every position alike.
std::uint64_t EdgeSignificand(Random* random) {
  const std::uint64_t edges[] = {
      kIntegerBit,        kIntegerBit | 1,    kIntegerBit | 2,
      ~std::uint64_t{0},  ~std::uint64_t{1},  0xC000000000000000,
      0xAAAAAAAAAAAAAAAA, 0xD555555555555555, 0x8000000000000400,
      0x80000000000007FF, 0x8000000000000800, 0xFFFFFFFFFFFFF800,
      0xFFFFFFFFFFFFFC00, 0xFFFFFFFFFFFFFBFF, 0x8000000100000000,
  };
  return edges[Between(random, 0, sizeof edges / sizeof edges[0] - 1)];
}

std::uint64_t AnySignificand(Random* random) {
  switch (Between(random, 0, 3)) {
    case 0:
      return ShortSignificand(random, Between(random, 1, 64));
    case 1:
      return EdgeSignificand(random);
    default:
      return Bits(random) | kIntegerBit;
  }
}

// A denormal of any length, or one of the smallest normals.
Extended Tiny(Random* random) {
  Extended value;
  value.Negative = (Bits(random) & 1) != 0;
  value.Exponent = static_cast<std::uint16_t>(Between(random, 0, 3));
  value.Significand = AnySignificand(random);
  if (value.Exponent == 0) value.Significand >>= Between(random, 1, 63);
  return Canonical(value);
}

// A finite value with its exponent anywhere in the range, in a band around
// one, or near either end of the range.
Extended AnyFinite(Random* random) {
  Extended value;
  value.Negative = (Bits(random) & 1) != 0;
  value.Significand = AnySignificand(random);
  switch (Between(random, 0, 5)) {
    case 0:
      return Tiny(random);
    case 1:
      value.Exponent =
          static_cast<std::uint16_t>(Between(random, 32700, 32766));
      break;
    case 2:
      value.Exponent =
          static_cast<std::uint16_t>(Between(random, kBias - 70, kBias + 70));
      break;
    default:
      value.Exponent = static_cast<std::uint16_t>(Between(random, 1, 32766));
      break;
  }
  return value;
}

// A second operand whose exponent puts the product (`sign` 1) or the quotient
// (`sign` -1) of `first` and it at the biased exponent `target`, give or take
// a few: results at the ends of the range.
Extended Aimed(Random* random, const Extended& first, int target, int sign) {
  Extended value;
  value.Negative = (Bits(random) & 1) != 0;
  value.Significand = AnySignificand(random);
  int exponent =
      sign * (target - first.Exponent) + kBias + Between(random, -3, 3);
  if (exponent < 1 || exponent > 32766) return AnyFinite(random);
  value.Exponent = static_cast<std::uint16_t>(exponent);
  return value;
}

Extended Special(Random* random) {
  switch (Between(random, 0, 3)) {
    case 0:
      return {(Bits(random) & 1) != 0, 0, 0};
    case 1:
      return {(Bits(random) & 1) != 0, kTopExponent, kIntegerBit};
    case 2:
      return {false, 0x7FFE, ~std::uint64_t{0}};
    default:
      return {false, 0, 1};
  }
}

// An operand pair: mostly two values of any kind; sometimes a second one that
// is close to the first, for sums that cancel; sometimes one aimed at the
// ends of the range; sometimes a zero, an infinity or a limit.
struct Pair {
  Extended Left;
  Extended Right;
};

Pair AnyPair(Random* random, int aim_sign) {
  Pair pair = {AnyFinite(random), AnyFinite(random)};
  switch (Between(random, 0, 9)) {
    case 0:
      pair.Right = pair.Left;
      pair.Right.Negative = !pair.Left.Negative;
      pair.Right.Significand ^= Bits(random) >> Between(random, 1, 63);
      break;
    case 1:
      pair.Right.Exponent = static_cast<std::uint16_t>(
          std::max(0, pair.Left.Exponent - Between(random, 0, 130)));
      break;
    case 2:
      pair.Right = Aimed(random, pair.Left, Between(random, -66, 2), aim_sign);
      break;
    case 3:
      pair.Right =
          Aimed(random, pair.Left, Between(random, 32764, 32768), aim_sign);
      break;
    case 4:
      if ((Bits(random) & 1) != 0) {
        pair.Left = Special(random);
      } else {
        pair.Right = Special(random);
      }
      break;
    default:
      break;
  }
  return {Canonical(pair.Left), Canonical(pair.Right)};
}

::testing::AssertionResult SameAsProcessor(const char* operation, Pair pair,
                                           Extended ours, long double x87) {
  if (SameExtended(ours, ExtendedOf(x87))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << operation << "(" << HexOf(pair.Left) << ", " << HexOf(pair.Right)
         << ") gives " << HexOf(ours) << ", the processor "
         << HexOf(ExtendedOf(x87));
}

// The oracle holds only while the x87 rounds to 64 bits: with the precision
// cut to double, 25 / 10000 would equal its own rounding to double.
TEST(ExtendedOracleTest, ProcessorKeepsSixtyFourBits) {
  volatile long double numerator = 25;
  volatile long double denominator = 10000;
  long double quotient = numerator / denominator;
  EXPECT_NE(quotient, static_cast<long double>(static_cast<double>(quotient)));
}

TEST(ExtendedOracleTest, FieldsMeanTheSameValue) {
  EXPECT_EQ(LongDoubleOf({false, kBias, kIntegerBit}), 1.0L);
  EXPECT_EQ(LongDoubleOf({true, kBias + 1, 0xC000000000000000}), -3.0L);
  EXPECT_EQ(LongDoubleOf({false, 0, 1}),
            std::numeric_limits<long double>::denorm_min());
  EXPECT_TRUE(
      SameExtended(ExtendedOf(0.1L), {false, 0x3FFB, 0xCCCCCCCCCCCCCCCD}));
}

TEST(ExtendedOracleTest, AddMatchesTheProcessor) {
  Random random(1);
  for (int round = 0; round < kPairs; ++round) {
    Pair pair = AnyPair(&random, 1);
    ASSERT_TRUE(
        SameAsProcessor("Add", pair, Add(pair.Left, pair.Right),
                        LongDoubleOf(pair.Left) + LongDoubleOf(pair.Right)));
  }
}

TEST(ExtendedOracleTest, MultiplyMatchesTheProcessor) {
  Random random(2);
  for (int round = 0; round < kPairs; ++round) {
    Pair pair = AnyPair(&random, 1);
    ASSERT_TRUE(
        SameAsProcessor("Multiply", pair, Multiply(pair.Left, pair.Right),
                        LongDoubleOf(pair.Left) * LongDoubleOf(pair.Right)));
  }
}

TEST(ExtendedOracleTest, DivideMatchesTheProcessor) {
  Random random(3);
  for (int round = 0; round < kPairs; ++round) {
    Pair pair = AnyPair(&random, -1);
    ASSERT_TRUE(
        SameAsProcessor("Divide", pair, Divide(pair.Left, pair.Right),
                        LongDoubleOf(pair.Left) / LongDoubleOf(pair.Right)));
  }
}

// Sums of a whole number and a digit, as the amount conversion forms them:
// from where they are exact to where a digit is half a unit or less.
TEST(ExtendedOracleTest, AddingADigitMatchesTheProcessor) {
  Random random(4);
  for (int round = 0; round < kPairs; ++round) {
    Extended whole = {
        false,
        static_cast<std::uint16_t>(Between(&random, kBias + 55, kBias + 70)),
        AnySignificand(&random)};
    Pair pair = {Multiply(whole, ExtendedFromInteger(10)),
                 ExtendedFromInteger(Between(&random, 0, 9))};
    ASSERT_TRUE(
        SameAsProcessor("Add", pair, Add(pair.Left, pair.Right),
                        LongDoubleOf(pair.Left) + LongDoubleOf(pair.Right)));
  }
}

TEST(ExtendedOracleTest, NegateMatchesTheProcessor) {
  Random random(5);
  for (int round = 0; round < kPairs / 10; ++round) {
    Pair pair = {AnyFinite(&random), Special(&random)};
    ASSERT_TRUE(SameAsProcessor("Negate", pair, Negate(pair.Left),
                                -LongDoubleOf(pair.Left)));
    ASSERT_TRUE(SameAsProcessor("Negate", pair, Negate(pair.Right),
                                -LongDoubleOf(pair.Right)));
  }
}

TEST(ExtendedOracleTest, IntegersConvertExactly) {
  Random random(6);
  for (int round = 0; round < kPairs / 10; ++round) {
    auto integer =
        static_cast<std::int64_t>(Bits(&random) >> Between(&random, 0, 63));
    if ((Bits(&random) & 1) != 0) integer = -integer;
    if (round == 0) integer = std::numeric_limits<std::int64_t>::min();
    Extended ours = ExtendedFromInteger(integer);
    ASSERT_TRUE(
        SameExtended(ours, ExtendedOf(static_cast<long double>(integer))))
        << integer << " gives " << HexOf(ours);
  }
}

// Doubles of every kind, from their bits: subnormal, normal, infinite.
TEST(ExtendedOracleTest, DoublesConvertExactly) {
  Random random(7);
  for (int round = 0; round < kPairs / 10; ++round) {
    std::uint64_t bits = Bits(&random);
    if (round % 4 == 0) bits &= 0x800FFFFFFFFFFFFF;  // subnormal or zero
    if (round % 1000 == 1) bits |= 0x7FF0000000000000;
    if (round % 1000 == 3) {
      bits = (bits & (std::uint64_t{1} << 63)) | 0x7FF0000000000000;
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    Extended ours = ExtendedFromDouble(value);
    ASSERT_TRUE(SameExtended(ours, ExtendedOf(static_cast<long double>(value))))
        << HexOf(value) << " gives " << HexOf(ours);
  }
}

// Values around the range of doubles, with the bits below a double's
// precision set to halves and their neighbours.
Extended AroundDoubles(Random* random) {
  Extended value;
  value.Negative = (Bits(random) & 1) != 0;
  value.Exponent =
      static_cast<std::uint16_t>(kBias + Between(random, -1140, 1030));
  value.Significand = AnySignificand(random);
  switch (Between(random, 0, 3)) {
    case 0:
      value.Significand = (value.Significand & ~std::uint64_t{0x7FF}) | 0x400;
      break;
    case 1:
      value.Significand =
          (value.Significand & ~std::uint64_t{0x7FF}) |
          static_cast<std::uint64_t>(Between(random, 0x3FE, 0x401));
      break;
    default:
      break;
  }
  return value;
}

TEST(ExtendedOracleTest, ToDoubleMatchesTheProcessor) {
  Random random(8);
  for (int round = 0; round < kPairs; ++round) {
    Extended value =
        round % 5 == 0 ? AnyFinite(&random) : AroundDoubles(&random);
    if (round % 97 == 0) value = Special(&random);
    double ours = ToDouble(value);
    double x87 = static_cast<double>(LongDoubleOf(value));
    ASSERT_TRUE(SameDouble(ours, x87))
        << "ToDouble(" << HexOf(value) << ") gives " << HexOf(ours)
        << ", the processor " << HexOf(x87);
  }
}

// Values with up to 70 bits before the point, many of them halves.
TEST(ExtendedOracleTest, RoundToIntegerMatchesTheProcessor) {
  Random random(9);
  for (int round = 0; round < kPairs; ++round) {
    Extended value;
    value.Negative = (Bits(&random) & 1) != 0;
    value.Exponent =
        static_cast<std::uint16_t>(kBias + Between(&random, -3, 70));
    int length = value.Exponent - kBias + 2;
    value.Significand =
        round % 2 == 0
            ? ShortSignificand(&random, std::min(64, std::max(1, length)))
            : AnySignificand(&random);
    if (round % 50 == 0) value = AnyFinite(&random);
    long double x87 = std::nearbyint(LongDoubleOf(value));
    bool fits = x87 >= -kTwoToThe63 && x87 < kTwoToThe63;
    std::int64_t ours = 12345;
    bool rounded = RoundToInteger(value, &ours);
    ASSERT_EQ(rounded, fits) << "RoundToInteger(" << HexOf(value) << ")";
    if (fits) {
      ASSERT_EQ(ours, static_cast<std::int64_t>(x87))
          << "RoundToInteger(" << HexOf(value) << ")";
    } else {
      ASSERT_EQ(ours, 12345) << "RoundToInteger(" << HexOf(value) << ")";
    }
  }
}

TEST(ExtendedOracleTest, TestsMatchTheProcessor) {
  Random random(10);
  for (int round = 0; round < kPairs / 10; ++round) {
    Extended value = round % 3 == 0 ? Special(&random) : AnyFinite(&random);
    long double x87 = LongDoubleOf(value);
    ASSERT_EQ(IsZero(value), x87 == 0) << HexOf(value);
    ASSERT_EQ(IsFinite(value), std::isfinite(x87)) << HexOf(value);
  }
}

}  // namespace
