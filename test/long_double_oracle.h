// The oracle of the extended arithmetic on x86: the processor's own 80-bit
// format, which is long double there. The tests and the fuzz target compare
// every operation of command/extended.h, and the whole amount conversion,
// with the same computation in long double. Built only for x86, 64-bit and
// 32-bit.

#ifndef SNIPWELL_TEST_LONG_DOUBLE_ORACLE_H_
#define SNIPWELL_TEST_LONG_DOUBLE_ORACLE_H_

#include <cstdint>
#include <string>

#include "command/extended.h"
#include "test/extended_hex.h"

// The same value, field for field.
long double LongDoubleOf(Extended value);
Extended ExtendedOf(long double value);

// The fields made into a value of the format: the integer bit set exactly
// when the exponent is not 0, for infinity and NaN too. The x87 takes other
// fields for an invalid operand, and the program never forms them.
Extended Canonical(Extended value);

// True when both are the same value of the format, field for field; any two
// NaNs count as the same.
bool SameExtended(Extended left, Extended right);

// Bit for bit, so that -0 differs from 0; any two NaNs count as the same.
bool SameDouble(double left, double right);

// ParseAmount and RoundByteCount of command/amount.h computed in long double,
// step for step as the program computes them in its own type. The text is
// taken apart by the program's own scanner (command/amount_text.h): what the
// oracle checks is the arithmetic.
bool LongDoubleParseAmount(const std::string& text, double* amount);
bool LongDoubleRoundByteCount(double amount, std::int32_t bytes_per_unit,
                              std::int32_t* byte_count);

#endif  // SNIPWELL_TEST_LONG_DOUBLE_ORACLE_H_
