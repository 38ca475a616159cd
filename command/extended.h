// The 80-bit extended format of the x87 processors, computed with integers:
// a sign, a 15-bit exponent and a 64-bit significand whose integer bit is
// stored. Every operation rounds its exact result once, to nearest with
// halves to even, to 64 significant bits and to the exponent range of the
// format, with gradual underflow down to 2^-16445: what an x87 gives with its
// precision control at 64 bits. Amounts are computed in it, so that every
// processor and every C runtime gives the same value and byte count.

#ifndef SNIPWELL_COMMAND_EXTENDED_H_
#define SNIPWELL_COMMAND_EXTENDED_H_

#include <cstdint>

// A value of the format, kept as its three fields. The value of a normal
// number is Significand * 2^(Exponent - 16383 - 63).
//
//   Exponent   Significand              value
//   0          0                        zero, of either sign
//   0          1 to 2^63 - 1            denormal: Significand * 2^-16445
//   1..32766   2^63 to 2^64 - 1         normal
//   32767      2^63                     infinity
//   32767      any other with bit 63    NaN, from an invalid operation
struct Extended {
  bool Negative = false;
  std::uint16_t Exponent = 0;
  std::uint64_t Significand = 0;
};

// The integer, exactly: every 64-bit integer fits in 64 significant bits.
Extended ExtendedFromInteger(std::int64_t integer);

// The double, exactly.
Extended ExtendedFromDouble(double value);

// The sum, product and quotient, each rounded once. Zero divided by zero,
// infinity divided by infinity, zero times infinity and the sum of two
// infinities of opposite signs are NaN; a NaN operand gives a NaN.
Extended Add(Extended left, Extended right);
Extended Multiply(Extended left, Extended right);
Extended Divide(Extended dividend, Extended divisor);

// The value with its sign flipped.
Extended Negate(Extended value);

bool IsZero(Extended value);
// False for infinity and NaN.
bool IsFinite(Extended value);

// The nearest double, halves to even, with subnormal doubles; a value beyond
// the largest double (by half a unit or more) gives infinity.
double ToDouble(Extended value);

// The nearest integer, halves to even, into `integer`. False, leaving
// `integer` alone, for infinity, NaN and a value whose rounding lies outside
// the signed 64-bit range.
bool RoundToInteger(Extended value, std::int64_t* integer);

#endif  // SNIPWELL_COMMAND_EXTENDED_H_
