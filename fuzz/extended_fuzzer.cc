// Fuzz target that compares the program's extended arithmetic with the
// processor's: on x86, long double is the same 80-bit format, and every
// result must agree field for field (any NaN with any NaN).
//
// An input that begins with a zero byte holds, after it, two operands of 10
// bytes each as the x87 stores them (the significand, then the sign and the
// exponent, low bytes first), and 4 bytes of a number of bytes per unit;
// missing bytes are zero. Every operation is compared on the two operands in
// both orders, the first 8 bytes are also taken as a double, and its byte
// count is compared. Any other input is an amount text: ParseAmount and the
// byte counts of its three units are compared with the same computation in
// long double. A difference prints the operands in hexadecimal and aborts.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "command/amount.h"
#include "command/extended.h"
#include "fuzz/check.h"
#include "test/long_double_oracle.h"

namespace {

constexpr std::size_t kOperandBytes = 10;
// The end of the signed 64-bit range.
constexpr long double kTwoToThe63 = 9223372036854775808.0L;

using fuzz::Fail;

void CheckSame(const char* operation, Extended left, Extended right,
               Extended ours, long double x87) {
  if (SameExtended(ours, ExtendedOf(x87))) return;
  Fail(std::string(operation) + "(" + HexOf(left) + ", " + HexOf(right) +
       ") gives " + HexOf(ours) + ", the x87 " + HexOf(ExtendedOf(x87)));
}

Extended OperandAt(const std::uint8_t* bytes) {
  Extended value;
  std::uint16_t top = 0;
  std::memcpy(&value.Significand, bytes, sizeof value.Significand);
  std::memcpy(&top, bytes + 8, sizeof top);
  value.Negative = (top & 0x8000) != 0;
  value.Exponent = static_cast<std::uint16_t>(top & 0x7FFF);
  return Canonical(value);
}

void CheckPair(Extended left, Extended right) {
  long double x = LongDoubleOf(left);
  long double y = LongDoubleOf(right);
  CheckSame("Add", left, right, Add(left, right), x + y);
  CheckSame("Multiply", left, right, Multiply(left, right), x * y);
  CheckSame("Divide", left, right, Divide(left, right), x / y);
  CheckSame("Negate", left, right, Negate(left), -x);
  if (IsZero(left) != (x == 0) || IsFinite(left) != std::isfinite(x)) {
    Fail("IsZero or IsFinite(" + HexOf(left) + ") differs from the x87");
  }
  double ours = ToDouble(left);
  double x87 = static_cast<double>(x);
  if (!SameDouble(ours, x87)) {
    Fail("ToDouble(" + HexOf(left) + ") gives " + HexOf(ours) + ", the x87 " +
         HexOf(x87));
  }
  std::int64_t integer = 12345;
  bool rounded = RoundToInteger(left, &integer);
  long double nearest = std::nearbyint(x);
  bool fits = nearest >= -kTwoToThe63 && nearest < kTwoToThe63;
  if (rounded != fits ||
      (fits && integer != static_cast<std::int64_t>(nearest))) {
    Fail("RoundToInteger(" + HexOf(left) + ") differs from the x87");
  }
}

void CheckByteCount(double amount, std::int32_t bytes_per_unit) {
  std::int32_t ours = -7;
  std::int32_t x87 = -7;
  bool our_result = RoundByteCount(amount, bytes_per_unit, &ours);
  bool x87_result = LongDoubleRoundByteCount(amount, bytes_per_unit, &x87);
  if (our_result != x87_result || ours != x87) {
    Fail("RoundByteCount(" + HexOf(amount) + ", " +
         std::to_string(bytes_per_unit) + ") gives " +
         std::to_string(our_result) + " " + std::to_string(ours) +
         ", the x87 " + std::to_string(x87_result) + " " + std::to_string(x87));
  }
}

void CheckOperands(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[2 * kOperandBytes + 4] = {};
  std::memcpy(bytes, data, std::min(size, sizeof bytes));
  Extended left = OperandAt(bytes);
  Extended right = OperandAt(bytes + kOperandBytes);
  CheckPair(left, right);
  CheckPair(right, left);
  double amount = 0;
  std::memcpy(&amount, bytes, sizeof amount);
  if (!SameExtended(ExtendedFromDouble(amount),
                    ExtendedOf(static_cast<long double>(amount)))) {
    Fail("ExtendedFromDouble(" + HexOf(amount) + ") differs from the x87");
  }
  std::int32_t bytes_per_unit = 0;
  std::memcpy(&bytes_per_unit, bytes + 2 * kOperandBytes,
              sizeof bytes_per_unit);
  CheckByteCount(amount, bytes_per_unit);
  std::int64_t integer = 0;
  std::memcpy(&integer, bytes + kOperandBytes, sizeof integer);
  if (!SameExtended(ExtendedFromInteger(integer),
                    ExtendedOf(static_cast<long double>(integer)))) {
    Fail("ExtendedFromInteger(" + std::to_string(integer) +
         ") differs from the x87");
  }
}

void CheckAmount(const std::string& text) {
  double ours = 99;
  double x87 = 99;
  bool our_result = ParseAmount(text, &ours);
  bool x87_result = LongDoubleParseAmount(text, &x87);
  if (our_result != x87_result || !SameDouble(ours, x87)) {
    Fail("ParseAmount(\"" + text + "\") gives " + std::to_string(our_result) +
         " " + HexOf(ours) + ", the x87 " + std::to_string(x87_result) + " " +
         HexOf(x87));
  }
  if (!our_result) return;
  for (std::int32_t bytes_per_unit : {1, 1000, 1000000}) {
    CheckByteCount(ours, bytes_per_unit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > 0 && data[0] == 0) {
    CheckOperands(data + 1, size - 1);
  } else {
    CheckAmount(std::string(reinterpret_cast<const char*>(data), size));
  }
  return 0;
}
