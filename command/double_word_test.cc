// Tests of the 128-bit operations with results worked out by hand: the
// carries and borrows between the halves, shifts across the middle and to
// the ends, and the divisions whose first estimate of a digit is too large.
// Values are written as {upper word, lower word}.

#include "command/double_word.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test/extended_hex.h"

namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

struct ProductCase {
  const char* Name;
  std::uint64_t Left;
  std::uint64_t Right;
  DoubleWord Result;
};

TEST(DoubleWordTest, ProductIsExact) {
  const std::vector<ProductCase> cases = {
      {"0 * (2^64 - 1)", 0, kAllOnes, {0, 0}},
      {"1 * (2^64 - 1)", 1, kAllOnes, {0, kAllOnes}},
      {"2^32 * 2^32", std::uint64_t{1} << 32, std::uint64_t{1} << 32, {1, 0}},
      {"2^63 * 2", kTopBit, 2, {1, 0}},
      {"(2^32 - 1)^2", 0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}},
      {"(2^32 + 1)(2^32 - 1)", 0x100000001, 0xFFFFFFFF, {0, kAllOnes}},
      // 2^128 - 2^65 + 1: every partial product and carry at its largest.
      {"(2^64 - 1)^2", kAllOnes, kAllOnes, {0xFFFFFFFFFFFFFFFE, 1}},
      {"(2^64 - 1)(2^32 - 1)",
       kAllOnes,
       0xFFFFFFFF,
       {0x00000000FFFFFFFE, 0xFFFFFFFF00000001}},
      {"(2^63 + 1)^2", kTopBit | 1, kTopBit | 1, {0x4000000000000001, 1}},
      {"2^32 * (2^64 - 2^32)",
       std::uint64_t{1} << 32,
       0xFFFFFFFF00000000,
       {0x00000000FFFFFFFF, 0}},
      // The significand of 10 times 10: 6.25 * 2^64.
      {"10 * 2^60 * 10", 0xA000000000000000, 10, {6, 0x4000000000000000}},
      {"a word times 16",
       0x123456789ABCDEF0,
       0x10,
       {0x0000000000000001, 0x23456789ABCDEF00}},
  };
  for (const ProductCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(HexOf(Product(c.Left, c.Right)), HexOf(c.Result));
    EXPECT_EQ(HexOf(Product(c.Right, c.Left)), HexOf(c.Result));
  }
}

struct SumCase {
  const char* Name;
  DoubleWord Left;
  DoubleWord Right;
  DoubleWord Sum;
  DoubleWord Difference;
};

TEST(DoubleWordTest, SumAndDifferenceCarryAndWrap) {
  const std::vector<SumCase> cases = {
      {"small", {0, 5}, {0, 3}, {0, 8}, {0, 2}},
      {"carry into the upper word",
       {0, kAllOnes},
       {0, 1},
       {1, 0},
       {0, 0xFFFFFFFFFFFFFFFE}},
      {"borrow from the upper word", {1, 0}, {0, 1}, {1, 1}, {0, kAllOnes}},
      {"sum past 2^128 - 1",
       {kAllOnes, kAllOnes},
       {0, 1},
       {0, 0},
       {kAllOnes, 0xFFFFFFFFFFFFFFFE}},
      {"difference below 0", {0, 0}, {0, 1}, {0, 1}, {kAllOnes, kAllOnes}},
      {"both words", {5, 7}, {3, 9}, {8, 16}, {1, 0xFFFFFFFFFFFFFFFE}},
      // The carry out of the lower words and the upper words themselves
      // wrap in one sum.
      {"carry and wrap",
       {kTopBit, kAllOnes},
       {kTopBit, 1},
       {1, 0},
       {0, 0xFFFFFFFFFFFFFFFE}},
  };
  for (const SumCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(HexOf(Sum(c.Left, c.Right)), HexOf(c.Sum));
    EXPECT_EQ(HexOf(Sum(c.Right, c.Left)), HexOf(c.Sum));
    EXPECT_EQ(HexOf(Difference(c.Left, c.Right)), HexOf(c.Difference));
  }
}

struct ShiftCase {
  DoubleWord Value;
  int Count;
  DoubleWord Left;
  DoubleWord Right;
  DoubleWord Low;
};

TEST(DoubleWordTest, ShiftsMoveBitsAcrossTheHalves) {
  const DoubleWord digits = {0x0123456789ABCDEF, 0xFEDCBA9876543210};
  const DoubleWord ends = {kTopBit | 1, kTopBit | 1};
  const std::vector<ShiftCase> cases = {
      {digits, 0, digits, digits, {0, 0}},
      {digits,
       8,
       {0x23456789ABCDEFFE, 0xDCBA987654321000},
       {0x000123456789ABCD, 0xEFFEDCBA98765432},
       {0, 0x10}},
      {digits,
       63,
       {0xFF6E5D4C3B2A1908, 0},
       {0, 0x02468ACF13579BDF},
       {0, 0x7EDCBA9876543210}},
      {digits,
       64,
       {0xFEDCBA9876543210, 0},
       {0, 0x0123456789ABCDEF},
       {0, 0xFEDCBA9876543210}},
      {digits,
       68,
       {0xEDCBA98765432100, 0},
       {0, 0x00123456789ABCDE},
       {0xF, 0xFEDCBA9876543210}},
      {ends, 1, {3, 2}, {0x4000000000000000, 0xC000000000000000}, {0, 1}},
      {ends, 65, {2, 0}, {0, 0x4000000000000000}, {1, kTopBit | 1}},
      {ends, 127, {kTopBit, 0}, {0, 1}, {1, kTopBit | 1}},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(HexOf(c.Value) + " by " + std::to_string(c.Count));
    EXPECT_EQ(HexOf(ShiftLeft(c.Value, c.Count)), HexOf(c.Left));
    EXPECT_EQ(HexOf(ShiftRight(c.Value, c.Count)), HexOf(c.Right));
    EXPECT_EQ(HexOf(LowBits(c.Value, c.Count)), HexOf(c.Low));
  }
  EXPECT_EQ(HexOf(LowBits(digits, 128)), HexOf(digits));
  EXPECT_EQ(HexOf(LowBits(ends, 128)), HexOf(ends));
}

struct CompareCase {
  DoubleWord Left;
  DoubleWord Right;
  int Order;
};

TEST(DoubleWordTest, CompareTakesTheUpperWordFirst) {
  const std::vector<CompareCase> cases = {
      {{0, 1}, {0, 2}, -1},
      {{0, 2}, {0, 1}, 1},
      {{1, 0}, {0, kAllOnes}, 1},
      {{0, kAllOnes}, {1, 0}, -1},
      {{kAllOnes, 0}, {kAllOnes, 1}, -1},
      {{5, 7}, {5, 7}, 0},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(HexOf(c.Left) + " against " + HexOf(c.Right));
    int order = Compare(c.Left, c.Right);
    EXPECT_EQ(order < 0, c.Order < 0);
    EXPECT_EQ(order > 0, c.Order > 0);
  }
  EXPECT_TRUE(IsZero(DoubleWord{0, 0}));
  EXPECT_FALSE(IsZero(DoubleWord{1, 0}));
  EXPECT_FALSE(IsZero(DoubleWord{0, 1}));
}

struct TopBitCase {
  DoubleWord Value;
  int Position;
};

TEST(DoubleWordTest, TopBitCountsFromTheLowestBit) {
  const std::vector<TopBitCase> cases = {
      {{0, 1}, 0},  {{0, 0x0123456789ABCDEF}, 56}, {{0, kTopBit}, 63},
      {{1, 0}, 64}, {{0x10, kAllOnes}, 68},        {{kTopBit, 0}, 127},
  };
  for (const TopBitCase& c : cases) {
    EXPECT_EQ(TopBit(c.Value), c.Position) << HexOf(c.Value);
  }
}

struct QuotientCase {
  const char* Name;
  DoubleWord Dividend;
  std::uint64_t Divisor;
  DoubleWord Quotient;
  std::uint64_t Remainder;
};

TEST(DoubleWordTest, QuotientAndRemainderAreExact) {
  const std::vector<QuotientCase> cases = {
      {"100 / 7", {0, 100}, 7, {0, 14}, 2},
      {"2^64 / 3", {1, 0}, 3, {0, 0x5555555555555555}, 1},
      // The upper word divides first and leaves 1 for the lower one.
      {"(10 * 2^64 + 3) / 3", {10, 3}, 3, {3, 0x5555555555555556}, 1},
      {"(2^128 - 1) / 1", {kAllOnes, kAllOnes}, 1, {kAllOnes, kAllOnes}, 0},
      {"(2^128 - 1) / (2^64 - 1)", {kAllOnes, kAllOnes}, kAllOnes, {1, 1}, 0},
      {"2^127 / 2^63", {kTopBit, 0}, kTopBit, {1, 0}, 0},
      // A divisor of 32 bits or fewer is shifted up into the top bits first.
      {"7 * 2^64 / 2^32",
       {7, 0},
       std::uint64_t{1} << 32,
       {0, std::uint64_t{7} << 32},
       0},
      {"((2^32 - 1) * 2^64 - 1) / (2^32 - 1)",
       {0xFFFFFFFE, kAllOnes},
       0xFFFFFFFF,
       {0, kAllOnes},
       0xFFFFFFFE},
      // The first digit estimated from the top half of the divisor is
      // 2^32, one above the largest digit.
      {"2^127 / (2^63 + 1)", {kTopBit, 0}, kTopBit | 1, {0, kAllOnes - 1}, 2},
      // (d - 1) * 2^64 / d for d = 2^63 + 2^32 - 1: the estimate of the first
      // digit is 2 too large, and the second correction carries the rest of
      // the top half past 32 bits.
      {"(d - 1) * 2^64 / d",
       {0x80000000FFFFFFFE, 0},
       0x80000000FFFFFFFF,
       {0, kAllOnes - 1},
       0x1FFFFFFFE},
      // The significands of 1 / 10 as the extended division takes them.
      {"2^127 / (10 * 2^60)",
       {kTopBit, 0},
       0xA000000000000000,
       {0, 0xCCCCCCCCCCCCCCCC},
       kTopBit},
  };
  for (const QuotientCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::uint64_t remainder = 12345;
    EXPECT_EQ(HexOf(Quotient(c.Dividend, c.Divisor, &remainder)),
              HexOf(c.Quotient));
    EXPECT_EQ(remainder, c.Remainder);
  }
}

}  // namespace
