// Unsigned integers of 128 bits, kept as two 64-bit halves, with the few
// operations that the extended arithmetic needs: the full product of two
// 64-bit words, shifts, comparison, sum, difference and division by a 64-bit
// word. Written with 64-bit operations alone, so that it gives the same
// results on every processor, 32-bit ones included.

#ifndef SNIPWELL_COMMAND_DOUBLE_WORD_H_
#define SNIPWELL_COMMAND_DOUBLE_WORD_H_

#include <cstdint>

// The value High * 2^64 + Low.
struct DoubleWord {
  std::uint64_t High = 0;
  std::uint64_t Low = 0;
};

// The exact product of two 64-bit words.
DoubleWord Product(std::uint64_t left, std::uint64_t right);

// The sum and the difference modulo 2^128, as unsigned integers wrap.
DoubleWord Sum(DoubleWord left, DoubleWord right);
DoubleWord Difference(DoubleWord left, DoubleWord right);

// `value` shifted by `count` bits, from 0 to 127; the bits shifted out are
// lost.
DoubleWord ShiftLeft(DoubleWord value, int count);
DoubleWord ShiftRight(DoubleWord value, int count);

// The lowest `count` bits of `value`, from 0 (which gives 0) to 128 (which
// gives all of it).
DoubleWord LowBits(DoubleWord value, int count);

// Less than 0, 0 or more than 0 as `left` is below, equal to or above
// `right`.
int Compare(DoubleWord left, DoubleWord right);

bool IsZero(DoubleWord value);

// The position of the top bit set in a value other than zero, from 0 to 127.
int TopBit(DoubleWord value);

// The quotient of `dividend` by `divisor` (not zero), rounded down, and the
// remainder into `remainder`.
DoubleWord Quotient(DoubleWord dividend, std::uint64_t divisor,
                    std::uint64_t* remainder);

#endif  // SNIPWELL_COMMAND_DOUBLE_WORD_H_
