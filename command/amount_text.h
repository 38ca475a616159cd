// The syntax of an amount: the text taken apart into its sign, its digits
// before and after the point and its exponent, without any arithmetic. The
// amount conversion computes the value from these parts in the program's
// extended format, and the tests' long double oracle computes it again from
// the same parts.

#ifndef SNIPWELL_COMMAND_AMOUNT_TEXT_H_
#define SNIPWELL_COMMAND_AMOUNT_TEXT_H_

#include <string>
#include <string_view>

// The parts of an amount as written. The views point into the text read.
struct AmountText {
  bool Negative = false;
  std::string_view Whole;     // the digits before the point
  std::string_view Fraction;  // the digits after the point
  int Exponent = 0;
};

// Takes `text` apart into `parts`. False when it is not of the form
//
//   [spaces] [+|-] [digits] [. [digits]] [(e|E) [+|-] [digits]] [spaces]
//
// with a digit or the point before any exponent. The exponent's digits are
// taken only while its value is below 500, so that it stays at most 4999; a
// digit after that makes the text refused, as the value would be beyond the
// range of the format in any case.
bool ReadAmountText(const std::string& text, AmountText* parts);

#endif  // SNIPWELL_COMMAND_AMOUNT_TEXT_H_
