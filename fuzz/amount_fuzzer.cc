// Fuzz target for the amount conversion. ParseAmount must accept a text
// exactly when a plain check of the number syntax below does (for values well
// inside the range of a double), and for at most 19 digits with a power of ten
// from -27 to 27 its value must be the exactly rounded one. The reference
// value comes from strtold in the "C" locale, which rounds correctly; the
// program itself never uses it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "command/amount.h"
#include "fuzz/check.h"

namespace {

using fuzz::Check;

// The parts of a text that has the number syntax.
struct Syntax {
  bool Negative = false;
  std::string Digits;  // every digit of the mantissa, in order
  long FractionDigits = 0;
  std::string ExponentDigits;
  bool ExponentNegative = false;
};

// Takes the run of characters from `set` at `*position` and returns it.
std::string TakeRun(const std::string& text, std::size_t* position,
                    const char* set) {
  std::size_t end = text.find_first_not_of(set, *position);
  if (end == std::string::npos) end = text.size();
  std::string run = text.substr(*position, end - *position);
  *position = end;
  return run;
}

bool TakeOne(const std::string& text, std::size_t* position, const char* set) {
  if (*position >= text.size() ||
      std::string(set).find(text[*position]) == std::string::npos) {
    return false;
  }
  ++*position;
  return true;
}

// The syntax piece by piece: spaces, a sign, digits, a point and digits, an
// exponent mark with a sign and digits, spaces, and nothing after them. The
// exponent rule on top: its digits without leading zeros are at most three,
// or four whose first three make less than 500.
bool MatchSyntax(const std::string& text, Syntax* syntax) {
  const char* kDigits = "0123456789";
  std::size_t position = 0;
  TakeRun(text, &position, " ");
  std::size_t sign = position;
  if (TakeOne(text, &position, "+-")) syntax->Negative = text[sign] == '-';
  syntax->Digits = TakeRun(text, &position, kDigits);
  bool point = TakeOne(text, &position, ".");
  std::string fraction = point ? TakeRun(text, &position, kDigits) : "";
  if (syntax->Digits.empty() && !point) return false;
  syntax->Digits += fraction;
  syntax->FractionDigits = static_cast<long>(fraction.size());
  std::string exponent;
  if (TakeOne(text, &position, "eE")) {
    std::size_t exponent_sign = position;
    if (TakeOne(text, &position, "+-")) {
      syntax->ExponentNegative = text[exponent_sign] == '-';
    }
    exponent = TakeRun(text, &position, kDigits);
  }
  TakeRun(text, &position, " ");
  if (position != text.size()) return false;
  exponent.erase(0, exponent.find_first_not_of('0'));
  if (exponent.size() > 4) return false;
  if (exponent.size() == 4 && std::stoi(exponent.substr(0, 3)) >= 500) {
    return false;
  }
  syntax->ExponentDigits = exponent;
  return true;
}

long Power(const Syntax& syntax) {
  long exponent =
      syntax.ExponentDigits.empty() ? 0 : std::stol(syntax.ExponentDigits);
  return (syntax.ExponentNegative ? -exponent : exponent) -
         syntax.FractionDigits;
}

std::size_t SignificantDigits(const std::string& digits) {
  std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? 0 : digits.size() - first;
}

double Reference(const Syntax& syntax) {
  std::string text = (syntax.Negative ? "-" : "") + syntax.Digits + "0e" +
                     std::to_string(Power(syntax) - 1);
  return static_cast<double>(std::strtold(text.c_str(), nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  double amount = 12345;
  bool accepted = ParseAmount(text, &amount);
  Syntax syntax;
  if (!MatchSyntax(text, &syntax)) {
    Check(!accepted, "a text without the syntax was accepted", text);
    Check(amount == 12345, "a refused text changed the amount", text);
    return 0;
  }
  // Well inside the range: at most 300 significant digits and a magnitude
  // between 1e-280 and 1e280, or zero.
  std::size_t significant = SignificantDigits(syntax.Digits);
  long magnitude = Power(syntax) + static_cast<long>(significant);
  bool inside = significant == 0 ||
                (significant <= 300 && magnitude > -280 && magnitude < 280);
  if (inside) Check(accepted, "a number well in range was refused", text);
  if (syntax.Digits.size() <= 19 && Power(syntax) >= -27 &&
      Power(syntax) <= 27) {
    Check(accepted, "a short number was refused", text);
    Check(amount == Reference(syntax), "the value is not exactly rounded",
          text);
  }
  return 0;
}
