// Tests of the amount syntax, its value and the byte count.

#include "command/amount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct AcceptedCase {
  std::string Text;
  double Value;
};

TEST(ParseAmountTest, AcceptsTheNumberSyntax) {
  const std::vector<AcceptedCase> cases = {
      {"1000", 1000},
      {"1e3", 1000},
      {"1E3", 1000},
      {"+7", 7},
      {"-0", 0},
      {"-12.5", -12.5},
      {".5", 0.5},
      {"5.", 5},
      {".", 0},
      {"1e", 1},
      {"1e+", 1},
      {"1e-", 1},
      {"   42   ", 42},
      {"1e-3", 0.001},
      {"0.0025", 0.0025},
      {"1.0005", 1.0005},
      {"2147.483648", 2147.483648},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"0.000000000000000000000000000001", 1e-30},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},
      {"0e4999", 0},
      {"00000000000000000000000000000000000000001", 1},
      {"1e-4999", 0},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.Text);
    double amount = -1;
    ASSERT_TRUE(ParseAmount(c.Text, &amount));
    EXPECT_EQ(amount, c.Value);
  }
}

TEST(ParseAmountTest, KeepsTheSignOfNegativeZero) {
  double amount = 1;
  ASSERT_TRUE(ParseAmount("-0", &amount));
  EXPECT_TRUE(std::signbit(amount));
}

TEST(ParseAmountTest, RefusesOtherTextsAndLeavesTheAmountAlone) {
  const std::vector<std::string> cases = {
      "",
      " ",
      "+",
      "-",
      "e5",
      "-E3",
      "ten",
      "TEN",
      "1.2.3",
      "0x10",
      "1,5",
      "1,000",
      "1e5000",
      "1e4999",
      "1e-5000",
      "1e400",
      "-1e400",
      "\t1",
      "1\t",
      "inf",
      "nan",
      "1 2",
      "1e5 0",
      "++1",
      "1e++2",
      "1.5e3.0",
      "1e4932",
      "\xB9",
      std::string("1\0", 2),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    double amount = 99;
    EXPECT_FALSE(ParseAmount(text, &amount));
    EXPECT_EQ(amount, 99);
  }
}

TEST(ParseAmountTest, RefusesADigitStringBeyondTheExtendedRange) {
  double amount = 99;
  EXPECT_FALSE(ParseAmount("1" + std::string(5000, '0'), &amount));
  EXPECT_FALSE(ParseAmount("1" + std::string(5000, '0') + "e-4990", &amount));
  EXPECT_EQ(amount, 99);
}

TEST(ParseAmountTest, LongFractionsKeepTheirValue) {
  double amount = 0;
  // 4930 digits after the point: the power of ten is formed beyond 10^27.
  ASSERT_TRUE(ParseAmount("0." + std::string(4929, '0') + "1e4930", &amount));
  EXPECT_EQ(amount, 1);
  // A power of ten near the end of the extended range: the value is divided
  // in steps, so that no step overflows.
  ASSERT_TRUE(ParseAmount("." + std::string(4930, '3'), &amount));
  EXPECT_DOUBLE_EQ(amount, 1.0 / 3);
}

struct CountCase {
  std::string Amount;
  std::int32_t BytesPerUnit;
  bool Accepted;
  std::int32_t ByteCount;
};

TEST(RoundByteCountTest, RoundsTheExtendedProductHalfToEven) {
  const std::vector<CountCase> cases = {
      {"10", 1, true, 10},
      {"10", 1000, true, 10000},
      {"1.5", 1000000, true, 1500000},
      {".5", 1000, true, 500},
      {"5.", 1000, true, 5000},
      {"2.5", 1, true, 2},
      {"3.5", 1, true, 4},
      {"0.5", 1, true, 0},
      {"-0", 1, true, 0},
      {"-0.4", 1, true, 0},
      {"-0.5", 1, true, 0},
      // The doubles nearest these decimals lie a hair above, or below, them.
      {"0.0025", 1000, true, 3},
      {"0.0005", 1000, true, 1},
      {"1.0005", 1000, true, 1000},
      {"2147483647", 1, true, 2147483647},
      {"2147.483647", 1000000, true, 2147483647},
      {"2147483.647", 1000, true, 2147483647},
      {"0", 1000000, true, 0},
      {"2147483648", 1, false, 0},
      {"2147483647.5", 1, false, 0},
      {"2147.483648", 1000000, false, 0},
      {"-1", 1, false, 0},
      {"-1.5", 1, false, 0},
      {"-0.001", 1000, false, 0},
      {"1e19", 1, false, 0},
      {"1e300", 1000000, false, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.Amount + " x " + std::to_string(c.BytesPerUnit));
    double amount = 0;
    ASSERT_TRUE(ParseAmount(c.Amount, &amount));
    std::int32_t count = -7;
    EXPECT_EQ(RoundByteCount(amount, c.BytesPerUnit, &count), c.Accepted);
    EXPECT_EQ(count, c.Accepted ? c.ByteCount : -7);
  }
}

}  // namespace
