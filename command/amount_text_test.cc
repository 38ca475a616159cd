// Tests of the amount's scanner: the parts that each form of the syntax
// gives, and the texts it refuses.

#include "command/amount_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PartsCase {
  std::string Text;
  bool Negative;
  std::string Whole;
  std::string Fraction;
  int Exponent;
};

TEST(ReadAmountTextTest, TakesTheTextApart) {
  const std::vector<PartsCase> cases = {
      {"1000", false, "1000", "", 0},
      {"-12.5", true, "12", "5", 0},
      {"+.5", false, "", "5", 0},
      {"5.", false, "5", "", 0},
      {".", false, "", "", 0},
      {".e1", false, "", "", 1},
      {"   0042.0100e-7   ", false, "0042", "0100", -7},
      {"1E+3", false, "1", "", 3},
      {"1e", false, "1", "", 0},
      {"1e-", false, "1", "", 0},
      // The exponent is taken while it stays below 500 before its last
      // digit: leading zeros cost nothing.
      {"1e4999", false, "1", "", 4999},
      {"1e-0004999", false, "1", "", -4999},
      {"1e500", false, "1", "", 500},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.Text);
    AmountText parts;
    ASSERT_TRUE(ReadAmountText(c.Text, &parts));
    EXPECT_EQ(parts.Negative, c.Negative);
    EXPECT_EQ(std::string(parts.Whole), c.Whole);
    EXPECT_EQ(std::string(parts.Fraction), c.Fraction);
    EXPECT_EQ(parts.Exponent, c.Exponent);
  }
}

TEST(ReadAmountTextTest, RefusesOtherTexts) {
  const std::vector<std::string> cases = {
      "",      " ",    "+",   "-",      "e5",       "-E3",
      "1.2.3", "0x10", "1,5", "1e5000", "1e-50000", "1e1e1",
      "--1",   "1 2",  "\t1", "1\t",    "1e 1",     "+ 1",
  };
  for (const std::string& text : cases) {
    AmountText parts;
    EXPECT_FALSE(ReadAmountText(text, &parts)) << '"' << text << '"';
  }
}

}  // namespace
