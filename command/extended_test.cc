// Tests of the extended arithmetic that hold on every processor: results
// known by hand, at the places where rounding goes wrong first. Values are
// written as the x87 stores them, the sign and the exponent in one 16-bit
// word and then the significand: 3FFF:8000000000000000 is 1.

#include "command/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "test/extended_hex.h"

namespace {

// Checks the extended arithmetic against tables of results written out bit by bit, so it needs no
// x87 to compare with. Fields splits a 16-bit word into its top bit, the sign, and the 15 exponent
// bits below, and takes the significand as given: 0xBFFF with 0x8000000000000000 is -1. Each table
// test walks its rows, calls the function under test and compares encodings, through HexOf for
// extended values and BitsOf for doubles, because a floating-point comparison would take -0 for 0
// and could not match a NaN. The tests share only the constants below and can run in any order.
Extended Fields(std::uint16_t sign_and_exponent, std::uint64_t significand) {
  return {(sign_and_exponent & 0x8000) != 0,
          static_cast<std::uint16_t>(sign_and_exponent & 0x7FFF), significand};
}

// Exponent 0x3FFF is the bias, 16383, so the significand 2^63 is scaled by 2^-63 and gives 1. One
// step of the exponent up or down gives the next two constants.
const Extended kOne = Fields(0x3FFF, 0x8000000000000000);
const Extended kTwo = Fields(0x4000, 0x8000000000000000);
const Extended kHalf = Fields(0x3FFE, 0x8000000000000000);
// (2^64 - 1) * 2^16320, one unit in the last place below 2^16384. Anything that rounds up from
// here leaves the range.
const Extended kLargest = Fields(0x7FFE, 0xFFFFFFFFFFFFFFFF);
// 2^-16382. Exponents 0 and 1 share the same scale, 2^-16445 for the lowest significand bit, so
// the step from the largest denormal to this value is one unit.
const Extended kSmallestNormal = Fields(0x0001, 0x8000000000000000);
const Extended kSmallestDenormal = Fields(0x0000, 0x0000000000000001);
const Extended kInfinity = Fields(0x7FFF, 0x8000000000000000);
// The x87's default NaN for an invalid operation, with its sign bit set. Table rows that expect it
// compare all the bits, so an invalid operation has to give exactly this sign and significand, not
// just some NaN.
const Extended kNaN = Fields(0xFFFF, 0xC000000000000000);
const Extended kZero = Fields(0x0000, 0);
const Extended kNegativeZero = Fields(0x8000, 0);

enum class Operation { kAdd, kMultiply, kDivide };

// One row of the operation table. Result is the exact encoding expected, including the sign of a
// zero; Name appears only in failure messages.
struct OperationCase {
  const char* Name;
  Operation Kind;
  Extended Left;
  Extended Right;
  Extended Result;
};

// Division is returned after the switch so that the function ends in a return on every path. An
// enumerator added without its own case would therefore be computed as a division.
Extended Apply(const OperationCase& c) {
  switch (c.Kind) {
    case Operation::kAdd:
      return Add(c.Left, c.Right);
    case Operation::kMultiply:
      return Multiply(c.Left, c.Right);
    case Operation::kDivide:
      break;
  }
  return Divide(c.Left, c.Right);
}

// Many rows sit where an implementation that loses low bits would differ. In 1 + 2^-64 + 2^-127
// the second operand's lowest bit alone lifts the sum above the halfway point, so bits shifted out
// during alignment still have to count. Exact cancellation gives +0, and of the zero sums here
// only -0 + -0 keeps the minus sign.
TEST(ExtendedTest, OperationsRoundOnceToNearestEven) {
  const Operation kAdd = Operation::kAdd;
  const Operation kMultiply = Operation::kMultiply;
  const Operation kDivide = Operation::kDivide;
  // Two rows traced: 0.1 is stored as (2^66 + 1) / 5 * 2^-67, so ten times it is (2^67 + 2) *
  // 2^-67; 64-bit values near 2^67 are 16 apart, and the product rounds back to exactly 1. The
  // unit of the largest value is 2^16320, so half of it is 2^16319, whose biased exponent is
  // 32702, or 0x7FBE.
  const std::vector<OperationCase> cases = {
      {"1 + 2", kAdd, kOne, kTwo, Fields(0x4000, 0xC000000000000000)},
      {"2^64 - 1 + 1", kAdd, Fields(0x403E, 0xFFFFFFFFFFFFFFFF), kOne,
       Fields(0x403F, 0x8000000000000000)},
      // 2^64 + 1 and 2^64 + 3 lie halfway; the even neighbour wins.
      {"2^64 + 1", kAdd, Fields(0x403F, 0x8000000000000000), kOne,
       Fields(0x403F, 0x8000000000000000)},
      {"2^64 + 2 + 1", kAdd, Fields(0x403F, 0x8000000000000001), kOne,
       Fields(0x403F, 0x8000000000000002)},
      // Half a unit of 1, exactly and a little more.
      {"1 + 2^-64", kAdd, kOne, Fields(0x3FBF, 0x8000000000000000), kOne},
      {"1 + 2^-64 + 2^-127", kAdd, kOne, Fields(0x3FBF, 0x8000000000000001),
       Fields(0x3FFF, 0x8000000000000001)},
      {"1 + 2^-200", kAdd, kOne, Fields(0x3F37, 0x8000000000000000), kOne},
      {"1 - 2^-200", kAdd, kOne, Fields(0xBF37, 0x8000000000000000), kOne},
      {"1 - (1 - 2^-64)", kAdd, kOne, Fields(0xBFFE, 0xFFFFFFFFFFFFFFFF),
       Fields(0x3FBF, 0x8000000000000000)},
      {"1 - 1", kAdd, kOne, Fields(0xBFFF, 0x8000000000000000), kZero},
      {"-0 + -0", kAdd, kNegativeZero, kNegativeZero, kNegativeZero},
      {"-0 + 0", kAdd, kNegativeZero, kZero, kZero},
      {"denormal + denormal", kAdd, kSmallestDenormal, kSmallestDenormal,
       Fields(0x0000, 0x0000000000000002)},
      {"largest denormal + smallest", kAdd, Fields(0x0000, 0x7FFFFFFFFFFFFFFF),
       kSmallestDenormal, kSmallestNormal},
      {"largest + largest", kAdd, kLargest, kLargest, kInfinity},
      // Half a unit of the largest value rounds it up, beyond the range.
      {"largest + half a unit", kAdd, kLargest,
       Fields(0x7FBE, 0x8000000000000000), kInfinity},
      {"largest + less than half", kAdd, kLargest,
       Fields(0x7FBD, 0xFFFFFFFFFFFFFFFF), kLargest},
      {"infinity - infinity", kAdd, kInfinity,
       Fields(0xFFFF, 0x8000000000000000), kNaN},
      {"infinity + 1", kAdd, kInfinity, kOne, kInfinity},
      {"3 * 5", kMultiply, Fields(0x4000, 0xC000000000000000),
       Fields(0x4001, 0xA000000000000000), Fields(0x4002, 0xF000000000000000)},
      {"(2^64 - 1)^2", kMultiply, Fields(0x403E, 0xFFFFFFFFFFFFFFFF),
       Fields(0x403E, 0xFFFFFFFFFFFFFFFF), Fields(0x407E, 0xFFFFFFFFFFFFFFFE)},
      // 2^64 + 2^33 + 1 and 2^64 + 2^34 + 3 lie halfway.
      {"(2^32 + 1)^2", kMultiply, Fields(0x401F, 0x8000000080000000),
       Fields(0x401F, 0x8000000080000000), Fields(0x403F, 0x8000000100000000)},
      {"(2^32 + 3)(2^32 + 1)", kMultiply, Fields(0x401F, 0x8000000180000000),
       Fields(0x401F, 0x8000000080000000), Fields(0x403F, 0x8000000200000002)},
      {"0.1 * 10", kMultiply, Fields(0x3FFB, 0xCCCCCCCCCCCCCCCD),
       Fields(0x4002, 0xA000000000000000), kOne},
      {"smallest normal / 2", kMultiply, kSmallestNormal, kHalf,
       Fields(0x0000, 0x4000000000000000)},
      // Half the smallest denormal goes to zero, one and a half to two.
      {"denormal / 2", kMultiply, kSmallestDenormal, kHalf, kZero},
      {"3 denormals / 2", kMultiply, Fields(0x0000, 3), kHalf,
       Fields(0x0000, 2)},
      {"denormal * denormal", kMultiply, kSmallestDenormal,
       Fields(0x8000, 0x4000000000000000), kNegativeZero},
      {"2^16383 * 2", kMultiply, Fields(0x7FFE, 0x8000000000000000), kTwo,
       kInfinity},
      {"0 * infinity", kMultiply, kZero, kInfinity, kNaN},
      {"-0 * 5", kMultiply, kNegativeZero, Fields(0x4001, 0xA000000000000000),
       kNegativeZero},
      {"-2 * infinity", kMultiply, Fields(0xC000, 0x8000000000000000),
       kInfinity, Fields(0xFFFF, 0x8000000000000000)},
      {"1 / 3", kDivide, kOne, Fields(0x4000, 0xC000000000000000),
       Fields(0x3FFD, 0xAAAAAAAAAAAAAAAB)},
      {"2 / 3", kDivide, kTwo, Fields(0x4000, 0xC000000000000000),
       Fields(0x3FFE, 0xAAAAAAAAAAAAAAAB)},
      {"1 / 10", kDivide, kOne, Fields(0x4002, 0xA000000000000000),
       Fields(0x3FFB, 0xCCCCCCCCCCCCCCCD)},
      // 2^-64 / (1 - 2^-64) lies above 2^-64 by a little more than half a unit.
      {"-1 / (2^64 - 1)", kDivide, Fields(0xBFFF, 0x8000000000000000),
       Fields(0x403E, 0xFFFFFFFFFFFFFFFF), Fields(0xBFBF, 0x8000000000000001)},
      {"smallest normal / 2 by division", kDivide, kSmallestNormal, kTwo,
       Fields(0x0000, 0x4000000000000000)},
      {"3 denormals / 2 by division", kDivide, Fields(0x0000, 3), kTwo,
       Fields(0x0000, 2)},
      {"denormal / 4", kDivide, kSmallestDenormal,
       Fields(0x4001, 0x8000000000000000), kZero},
      {"largest / 0.5", kDivide, kLargest, kHalf, kInfinity},
      {"1 / 0", kDivide, kOne, kZero, kInfinity},
      {"-1 / 0", kDivide, Fields(0xBFFF, 0x8000000000000000), kZero,
       Fields(0xFFFF, 0x8000000000000000)},
      {"0 / 0", kDivide, kZero, kZero, kNaN},
      {"1 / infinity", kDivide, kOne, kInfinity, kZero},
      {"infinity / infinity", kDivide, kInfinity, kInfinity, kNaN},
  };
  for (const OperationCase& c : cases) {
    // Ties the row's name to a failure below; the expectation does not stop the loop, so the
    // remaining rows still run.
    SCOPED_TRACE(c.Name);
    Extended result = Apply(c);
    EXPECT_EQ(HexOf(result), HexOf(c.Result))
        << "operands " << HexOf(c.Left) << ", " << HexOf(c.Right);
  }
}

// Which NaN comes out is left open: neither sign nor payload is checked. The last check guards the
// narrowing to double, which drops the low 11 significand bits. A payload held only in those bits
// would leave an empty fraction, and that encodes infinity.
TEST(ExtendedTest, ANaNOperandGivesANaN) {
  const Extended nan = Fields(0x7FFF, 0xC000000000000001);
  // NaN is tried on both sides, and in division also against zero, where it has to win over the
  // rules that would otherwise give infinity for a zero divisor or zero for a zero dividend.
  for (const Extended& result : {Add(nan, kOne), Multiply(kOne, nan),
                                 Divide(nan, kZero), Divide(kZero, nan)}) {
    // Infinity has this exponent too, so the significand check that follows is needed to tell a
    // NaN from it.
    EXPECT_EQ(result.Exponent, 0x7FFF) << HexOf(result);
    EXPECT_NE(result.Significand, 0x8000000000000000) << HexOf(result);
  }
  // A NaN whose payload lies below a double's stays a NaN.
  EXPECT_TRUE(std::isnan(ToDouble(Fields(0x7FFF, 0x8000000000000001))));
}

struct IntegerCase {
  std::int64_t Integer;
  Extended Value;
};

// The significand is shifted until its top bit is set: 10 is binary 1010, which becomes
// 0xA000000000000000 with exponent 16383 + 3. The maximum, 2^63 - 1, has 63 bits and moves up by
// one, hence the final E. The minimum is the delicate row, since its magnitude 2^63 does not fit
// in a signed 64-bit integer.
TEST(ExtendedTest, IntegersAreExact) {
  const std::vector<IntegerCase> cases = {
      {0, kZero},
      {1, kOne},
      {10, Fields(0x4002, 0xA000000000000000)},
      {-1, Fields(0xBFFF, 0x8000000000000000)},
      {std::numeric_limits<std::int64_t>::max(),
       Fields(0x403D, 0xFFFFFFFFFFFFFFFE)},
      {std::numeric_limits<std::int64_t>::min(),
       Fields(0xC03E, 0x8000000000000000)},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(HexOf(ExtendedFromInteger(c.Integer)), HexOf(c.Value))
        << c.Integer;
  }
}

// Copies the bytes because reading a double through an integer pointer would break the aliasing
// rules.
std::uint64_t BitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The inverse of BitsOf; it lets a table name subnormals, -0 and infinities by their exact bits.
double DoubleOf(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Used in both directions: one test converts Value and expects Double, the other converts Double
// and expects Value.
struct DoubleCase {
  const char* Name;
  Extended Value;
  std::uint64_t Double;
};

// A normal double keeps 53 of the 64 bits, so the low 11 decide and 0x400 is the halfway point.
// With 0x400 the even 1 stays, 0x401 goes up, and 0xC00 goes up because the last kept bit is odd.
// Subnormals keep fewer bits, and rounding to 53 first would be wrong: 2^-1075 and a little would
// become exactly 2^-1075, a tie, and end as zero instead of 2^-1074.
TEST(ExtendedTest, ToDoubleRoundsOnceToNearestEven) {
  const std::vector<DoubleCase> cases = {
      {"1", kOne, 0x3FF0000000000000},
      {"1 / 3", Fields(0x3FFD, 0xAAAAAAAAAAAAAAAB), 0x3FD5555555555555},
      {"-2 / 3", Fields(0xBFFE, 0xAAAAAAAAAAAAAAAB), 0xBFE5555555555555},
      // 1 + 2^-53 lies halfway between 1 and the double after it.
      {"1 + 2^-53", Fields(0x3FFF, 0x8000000000000400), 0x3FF0000000000000},
      {"1 + 2^-53 + 2^-63", Fields(0x3FFF, 0x8000000000000401),
       0x3FF0000000000001},
      {"1 + 2^-52 + 2^-53", Fields(0x3FFF, 0x8000000000000C00),
       0x3FF0000000000002},
      {"just below 2", Fields(0x3FFF, 0xFFFFFFFFFFFFFFFF), 0x4000000000000000},
      {"2^-1074", Fields(0x3BCD, 0x8000000000000000), 0x0000000000000001},
      {"2^-1075", Fields(0x3BCC, 0x8000000000000000), 0x0000000000000000},
      {"2^-1075 and a little", Fields(0x3BCC, 0x8000000000000001),
       0x0000000000000001},
      {"1.5 * 2^-1074", Fields(0x3BCD, 0xC000000000000000), 0x0000000000000002},
      {"-3 * 2^-1076", Fields(0xBBCC, 0xC000000000000000), 0x8000000000000001},
      {"just below 2^-1022", Fields(0x3C00, 0xFFFFFFFFFFFFFFFF),
       0x0010000000000000},
      {"largest double", Fields(0x43FE, 0xFFFFFFFFFFFFF800),
       0x7FEFFFFFFFFFFFFF},
      {"largest double and less than half", Fields(0x43FE, 0xFFFFFFFFFFFFFBFF),
       0x7FEFFFFFFFFFFFFF},
      {"largest double and a half", Fields(0x43FE, 0xFFFFFFFFFFFFFC00),
       0x7FF0000000000000},
      {"2^1024", Fields(0x43FF, 0x8000000000000000), 0x7FF0000000000000},
      {"-largest extended", Fields(0xFFFE, 0xFFFFFFFFFFFFFFFF),
       0xFFF0000000000000},
      {"-0", kNegativeZero, 0x8000000000000000},
      {"infinity", kInfinity, 0x7FF0000000000000},
      {"smallest denormal", kSmallestDenormal, 0x0000000000000000},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(BitsOf(ToDouble(c.Value)), c.Double) << HexOf(c.Value);
  }
  // A NaN is unequal even to itself, so this accepts any NaN without fixing its bits.
  EXPECT_NE(ToDouble(kNaN), ToDouble(kNaN));
}

// A subnormal double is a normal number in the wider format, so its leading zeros have to be
// shifted out and the exponent lowered to match: the largest subnormal has 52 set bits, which move
// to the top of the significand with exponent 16383 - 1023.
TEST(ExtendedTest, DoublesAreExact) {
  for (const DoubleCase& c : std::vector<DoubleCase>{
           {"0.1", Fields(0x3FFB, 0xCCCCCCCCCCCCD000), 0x3FB999999999999A},
           {"2^-1074", Fields(0x3BCD, 0x8000000000000000), 0x0000000000000001},
           {"-largest subnormal", Fields(0xBC00, 0xFFFFFFFFFFFFF000),
            0x800FFFFFFFFFFFFF},
           {"largest", Fields(0x43FE, 0xFFFFFFFFFFFFF800), 0x7FEFFFFFFFFFFFFF},
           {"-0", kNegativeZero, 0x8000000000000000},
           {"-infinity", Fields(0xFFFF, 0x8000000000000000),
            0xFFF0000000000000},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(HexOf(ExtendedFromDouble(DoubleOf(c.Double))), HexOf(c.Value));
  }
  // Kept out of the table because only the class of the result is checked, not its sign or
  // payload.
  Extended nan = ExtendedFromDouble(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(nan.Exponent, 0x7FFF);
  EXPECT_NE(nan.Significand, 0x8000000000000000);
}

// Rounded is the expected return value. Where it is false, Integer holds the value the output had
// before the call.
struct RoundingCase {
  const char* Name;
  Extended Value;
  bool Rounded;
  std::int64_t Integer;
};

TEST(ExtendedTest, RoundsToTheNearestIntegerHalfToEven) {
  // No row that succeeds expects this number, so it marks an output that was left alone.
  const std::int64_t kUnchanged = 12345;
  const std::vector<RoundingCase> cases = {
      {"2.5", Fields(0x4000, 0xA000000000000000), true, 2},
      {"3.5", Fields(0x4000, 0xE000000000000000), true, 4},
      {"0.5", kHalf, true, 0},
      {"-0.5", Fields(0xBFFE, 0x8000000000000000), true, 0},
      {"-1.5", Fields(0xBFFF, 0xC000000000000000), true, -2},
      {"a hair below 0.5", Fields(0x3FFD, 0xFFFFFFFFFFFFFFFF), true, 0},
      {"a hair above 0.5", Fields(0x3FFE, 0x8000000000000001), true, 1},
      {"-0", kNegativeZero, true, 0},
      {"a denormal", kSmallestDenormal, true, 0},
      {"2^63 - 1", Fields(0x403D, 0xFFFFFFFFFFFFFFFE), true,
       std::numeric_limits<std::int64_t>::max()},
      // 2^63 - 0.5 lies halfway, and its even neighbour is 2^63.
      {"2^63 - 0.5", Fields(0x403D, 0xFFFFFFFFFFFFFFFF), false, kUnchanged},
      {"-2^63 + 0.5", Fields(0xC03D, 0xFFFFFFFFFFFFFFFF), true,
       std::numeric_limits<std::int64_t>::min()},
      {"-2^63", Fields(0xC03E, 0x8000000000000000), true,
       std::numeric_limits<std::int64_t>::min()},
      {"2^63", Fields(0x403E, 0x8000000000000000), false, kUnchanged},
      {"2^64", Fields(0x403F, 0x8000000000000000), false, kUnchanged},
      {"the largest", kLargest, false, kUnchanged},
      {"infinity", kInfinity, false, kUnchanged},
      {"NaN", kNaN, false, kUnchanged},
  };
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set afresh for each row; otherwise a result from an earlier row could be mistaken for a
    // write by this one.
    std::int64_t integer = kUnchanged;
    EXPECT_EQ(RoundToInteger(c.Value, &integer), c.Rounded);
    EXPECT_EQ(integer, c.Integer);
  }
}

// The values are neighbours that share an exponent field or nearly do. Zero and the smallest
// denormal both have exponent 0, so the significand must decide, and the largest finite value lies
// one exponent below infinity and NaN.
TEST(ExtendedTest, TellsZerosAndFiniteValues) {
  EXPECT_TRUE(IsZero(kZero));
  EXPECT_TRUE(IsZero(kNegativeZero));
  EXPECT_FALSE(IsZero(kSmallestDenormal));
  EXPECT_TRUE(IsFinite(kLargest));
  EXPECT_TRUE(IsFinite(kSmallestDenormal));
  EXPECT_FALSE(IsFinite(kInfinity));
  EXPECT_FALSE(IsFinite(kNaN));
  // The expected strings are spelled out here, so these two lines also pin the format in which
  // HexOf writes the sign and exponent word.
  EXPECT_EQ(HexOf(Negate(kOne)), "BFFF:8000000000000000");
  EXPECT_EQ(HexOf(Negate(kNegativeZero)), "0000:0000000000000000");
}

}  // namespace
