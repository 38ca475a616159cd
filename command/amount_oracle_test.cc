// Tests of the amount conversion and the byte count against the same
// computation in long double, which on x86 is the processor's own 80-bit
// format: texts with exponents from -5000 to 5000, long digit strings, values
// at the ends of the double and the extended range, and amounts whose byte
// count is a half or next to one. Built only for x86.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "command/amount.h"
#include "test/long_double_oracle.h"

namespace {

using Random = std::mt19937_64;

int Between(Random* random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(*random);
}

std::string Digits(Random* random, int count) {
  std::string digits;
  for (int index = 0; index < count; ++index) {
    digits.push_back(static_cast<char>('0' + Between(random, 0, 9)));
  }
  return digits;
}

// The byte counts of an amount for the three units, and for a few other
// numbers of bytes per unit, in both computations.
::testing::AssertionResult SameByteCounts(double amount) {
  for (std::int32_t bytes_per_unit :
       {1, 1000, 1000000, 7, 999999, 2147483647}) {
    std::int32_t ours = -7;
    std::int32_t x87 = -7;
    bool our_result = RoundByteCount(amount, bytes_per_unit, &ours);
    bool x87_result = LongDoubleRoundByteCount(amount, bytes_per_unit, &x87);
    if (our_result != x87_result || ours != x87) {
      return ::testing::AssertionFailure()
             << "RoundByteCount(" << HexOf(amount) << ", " << bytes_per_unit
             << ") gives " << our_result << " " << ours << ", the processor "
             << x87_result << " " << x87;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameAmount(const std::string& text) {
  double ours = 99;
  double x87 = 99;
  bool our_result = ParseAmount(text, &ours);
  bool x87_result = LongDoubleParseAmount(text, &x87);
  if (our_result != x87_result || !SameDouble(ours, x87)) {
    return ::testing::AssertionFailure()
           << "ParseAmount(\"" << text.substr(0, 200)
           << (text.size() > 200 ? "...\"" : "\"") << ") gives " << our_result
           << " " << HexOf(ours) << ", the processor " << x87_result << " "
           << HexOf(x87);
  }
  return our_result ? SameByteCounts(ours) : ::testing::AssertionSuccess();
}

TEST(AmountOracleTest, EveryExponentFromMinusToPlusFiveThousand) {
  Random random(11);
  const std::vector<std::string> mantissas = {
      "1",
      "9",
      ".1",
      "0.5",
      "4.9",
      "1.7976931348623157",
      "2.2250738585072014",
      "123456789012345678901234567890",
      "0.000000000000000000000000000001"};
  for (int exponent = -5000; exponent <= 5000; ++exponent) {
    for (const std::string& mantissa : mantissas) {
      ASSERT_TRUE(SameAmount(mantissa + "e" + std::to_string(exponent)));
    }
    ASSERT_TRUE(SameAmount(Digits(&random, Between(&random, 1, 40)) + "e" +
                           std::to_string(exponent)));
  }
}

// A number of any form the syntax has: spaces, signs, digits before and after
// the point, an exponent with or without sign and leading zeros; now and then
// a character that does not belong.
std::string AnyNumber(Random* random) {
  std::string text(static_cast<std::size_t>(
                       Between(random, 0, 2) == 0 ? Between(random, 1, 3) : 0),
                   ' ');
  const char* signs[] = {"", "", "+", "-"};
  text += signs[Between(random, 0, 3)];
  text += Digits(random, Between(random, 0, 7) != 0 ? Between(random, 0, 25)
                                                    : Between(random, 0, 400));
  if (Between(random, 0, 1) == 0) {
    text += "." + Digits(random, Between(random, 0, 30));
  }
  if (Between(random, 0, 2) != 0) {
    text += Between(random, 0, 1) == 0 ? "e" : "E";
    text += signs[Between(random, 0, 3)];
    text += std::string(static_cast<std::size_t>(Between(random, 0, 1)), '0');
    int exponent = Between(random, 0, 3) == 0 ? Between(random, 0, 5000)
                                              : Between(random, 280, 340);
    text += std::to_string(exponent);
  }
  if (Between(random, 0, 5) == 0) text += std::string(2, ' ');
  if (Between(random, 0, 40) == 0) {
    text.insert(static_cast<std::size_t>(
                    Between(random, 0, static_cast<int>(text.size()))),
                1, ",.e+- x"[Between(random, 0, 6)]);
  }
  return text;
}

TEST(AmountOracleTest, NumbersOfEveryForm) {
  Random random(12);
  for (int round = 0; round < 100000; ++round) {
    ASSERT_TRUE(SameAmount(AnyNumber(&random)));
  }
}

// Digits close to the largest and the smallest double, and to the ends of
// the extended range, where the value overflows or underflows.
TEST(AmountOracleTest, NumbersAtTheEndsOfTheRanges) {
  Random random(13);
  const int ranges[][2] = {
      {290, 310}, {-345, -300}, {4900, 4935}, {-4990, -4925}};
  for (int round = 0; round < 100000; ++round) {
    const int* range = ranges[round % 4];
    std::string digits = Digits(&random, Between(&random, 1, 25));
    ASSERT_TRUE(SameAmount(
        digits + "e" + std::to_string(Between(&random, range[0], range[1]))));
  }
}

// Digit strings of up to 5000 digits, some with the point far inside; their
// value overflows the extended range from about 4933 digits on.
TEST(AmountOracleTest, LongDigitStrings) {
  Random random(14);
  for (int round = 0; round < 600; ++round) {
    std::string digits = Digits(&random, Between(&random, 30, 5000));
    if (round % 2 == 0) {
      digits.insert(static_cast<std::size_t>(
                        Between(&random, 0, static_cast<int>(digits.size()))),
                    1, '.');
    }
    if (round % 3 == 0) {
      digits += "e-" + std::to_string(Between(&random, 0, 4999));
    }
    ASSERT_TRUE(SameAmount(digits));
  }
}

// Amounts whose product with a unit is a half, or a hair away from one, and
// amounts around the largest count.
TEST(AmountOracleTest, ByteCountsOfHalvesAndNeighbours) {
  Random random(15);
  for (int round = 0; round < 200000; ++round) {
    double amount = 0;
    switch (round % 4) {
      case 0:
        amount = Between(&random, -1000, 2000000000) + 0.5;
        break;
      case 1:
        amount = (Between(&random, 0, 2147483) + 0.5) / 1000;
        break;
      case 2:
        amount = (Between(&random, 0, 2147) +
                  Between(&random, 0, 999999) / 1e6 + 5e-7);
        break;
      default:
        amount = std::ldexp(static_cast<double>(Between(&random, 1, 1 << 30)),
                            Between(&random, -1080, 40));
        break;
    }
    if (round % 3 == 0) {
      amount = std::nextafter(amount, round % 2 == 0 ? 1e300 : -1e300);
    }
    ASSERT_TRUE(SameByteCounts(amount));
  }
}

}  // namespace
