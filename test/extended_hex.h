// Values of the extended format, doubles and the double words of the
// arithmetic written out in hexadecimal, for the failure reports of the
// arithmetic's tests and fuzz target.

#ifndef SNIPWELL_TEST_EXTENDED_HEX_H_
#define SNIPWELL_TEST_EXTENDED_HEX_H_

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "command/double_word.h"
#include "command/extended.h"

// The fields as the x87 stores them: the sign and the exponent in 16 bits,
// then the significand ("C000:8000000000000000").
inline std::string HexOf(Extended value) {
  char text[32];
  std::snprintf(
      text, sizeof text, "%04X:%016llX",
      static_cast<unsigned>(value.Exponent | (value.Negative ? 0x8000 : 0)),
      static_cast<unsigned long long>(value.Significand));
  return text;
}

// The bits of the double, then its value in hexadecimal notation.
inline std::string HexOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char text[48];
  std::snprintf(text, sizeof text, "%016llX (%a)",
                static_cast<unsigned long long>(bits), value);
  return text;
}

// The upper word, then the lower ("0000000000000001:0000000000000000" is
// 2^64).
inline std::string HexOf(DoubleWord value) {
  char text[40];
  std::snprintf(text, sizeof text, "%016llX:%016llX",
                static_cast<unsigned long long>(value.High),
                static_cast<unsigned long long>(value.Low));
  return text;
}

#endif  // SNIPWELL_TEST_EXTENDED_HEX_H_
