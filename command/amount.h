// The amount of a command: its number syntax, its value in extended
// precision, and the byte count that a unit makes of it.

#ifndef SNIPWELL_COMMAND_AMOUNT_H_
#define SNIPWELL_COMMAND_AMOUNT_H_

#include <cstdint>
#include <string>

// Converts an amount token. False, leaving `amount` alone, when the text is
// not a number of the form
//
//   [spaces] [+|-] [digits] [. [digits]] [(e|E) [+|-] [digits]] [spaces]
//
// (with a digit or the point before any exponent), or when its value
// overflows the extended format or lies beyond the range of a double.
bool ParseAmount(const std::string& text, double* amount);

// The byte count for `amount` units of `bytes_per_unit` bytes: the product in
// extended precision, rounded to the nearest integer with halves to even.
// False when that count lies outside 0 to 2147483647.
bool RoundByteCount(double amount, std::int32_t bytes_per_unit,
                    std::int32_t* byte_count);

#endif  // SNIPWELL_COMMAND_AMOUNT_H_
