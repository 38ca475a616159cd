// Tests of the amount syntax, its value and the byte count. The cases of the
// byte count and of texts that are no number are those of the end-to-end
// tests of the command as well (test/amount_cases.h).

#include "command/amount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "test/amount_cases.h"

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
  for (const BadNumberCase& c : BadNumberCases()) {
    SCOPED_TRACE(c.Name);
    double amount = 99;
    EXPECT_FALSE(ParseAmount(c.Text, &amount));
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

TEST(RoundByteCountTest, RoundsTheExtendedProductHalfToEven) {
  for (const ByteCountCase& c : ByteCountCases()) {
    SCOPED_TRACE(std::string(c.Name) + ": " + c.Amount + " x " +
                 std::to_string(c.BytesPerUnit));
    double amount = 0;
    ASSERT_TRUE(ParseAmount(c.Amount, &amount));
    std::int32_t count = -7;
    EXPECT_EQ(RoundByteCount(amount, c.BytesPerUnit, &count), c.Accepted);
    EXPECT_EQ(count, c.Accepted ? c.ByteCount : -7);
  }
}

}  // namespace
