// The amounts of a command and what the program makes of them, as one table
// that the unit tests of the amount (command/amount_test.cc) and the
// end-to-end tests of the command (e2e/command_e2e_test.cc) both read: the
// unit tests give each amount to ParseAmount and RoundByteCount, the
// end-to-end tests type it in a command and look at the message or the part
// written. A case added here is tested both ways.

#ifndef SNIPWELL_TEST_AMOUNT_CASES_H_
#define SNIPWELL_TEST_AMOUNT_CASES_H_

#include <cstdint>
#include <string>
#include <vector>

// An amount that is a number, with a unit, and the byte count that they
// make; `Accepted` is false when that count lies outside 0 to 2147483647.
// The unit is written as a command may write it, in any case; `BytesPerUnit`
// is its size.
struct ByteCountCase {
  const char* Name;
  std::string Amount;
  const char* Unit;
  std::int32_t BytesPerUnit;
  bool Accepted;
  std::int32_t ByteCount;
};

inline std::vector<ByteCountCase> ByteCountCases() {
  return {
      // Every form of a number.
      {"Integer", "10", "bytes", 1, true, 10},
      {"TenKilobytes", "10", "kb", 1000, true, 10000},
      {"Exponent", "1e3", "bytes", 1, true, 1000},
      {"CapitalExponent", "1E3", "Bytes", 1, true, 1000},
      {"LeadingZerosInExponent", "1e0003", "bytes", 1, true, 1000},
      {"ExponentWithoutDigits", "1e", "bytes", 1, true, 1},
      {"SignedExponentWithoutDigits", "1e+", "bytes", 1, true, 1},
      {"NegativeExponent", "1500e-3", "bytes", 1, true, 2},
      {"ManyFractionDigits", "0.000000000000000000001e22", "bytes", 1, true,
       10},
      {"PlusSign", "+7", "bytes", 1, true, 7},
      {"LeadingZeros", "007", "bytes", 1, true, 7},
      {"MinusZero", "-0", "bytes", 1, true, 0},
      {"PointAlone", ".", "bytes", 1, true, 0},
      {"LeadingPoint", ".5", "kb", 1000, true, 500},
      {"TrailingPoint", "5.", "KB", 1000, true, 5000},
      {"Megabytes", "1.5", "mb", 1000000, true, 1500000},
      {"ZeroMegabytes", "0", "MB", 1000000, true, 0},
      // Rounding to the nearest count, halves to even. The doubles nearest
      // some decimals lie a hair above, or below, them.
      {"SmallNegativeRoundsToZero", "-0.4", "bytes", 1, true, 0},
      {"MinusHalfRoundsToZero", "-0.5", "bytes", 1, true, 0},
      {"HalfToEvenDown", "2.5", "bytes", 1, true, 2},
      {"HalfToEvenUp", "3.5", "bytes", 1, true, 4},
      {"HalfToZero", "0.5", "bytes", 1, true, 0},
      {"DoubleAboveHalfRoundsUp", "0.0025", "kb", 1000, true, 3},
      {"TinyDoubleAboveHalf", "0.0005", "kB", 1000, true, 1},
      {"DoubleBelowValueRoundsDown", "1.0005", "Kb", 1000, true, 1000},
      // The limit of the count, in every unit.
      {"LimitAccepted", "2147483647", "bytes", 1, true, 2147483647},
      {"LimitInKilobytes", "2147483.647", "kb", 1000, true, 2147483647},
      {"LimitInMegabytes", "2147.483647", "MB", 1000000, true, 2147483647},
      {"HalfBelowLimitRoundsDown", "2147483646.5", "bytes", 1, true,
       2147483646},
      // Counts outside the range.
      {"MinusOne", "-1", "bytes", 1, false, 0},
      {"RoundsToMinusOne", "-0.6", "bytes", 1, false, 0},
      {"NegativeHalfToEven", "-1.5", "bytes", 1, false, 0},
      {"KilobytesRoundToMinusOne", "-0.001", "kb", 1000, false, 0},
      {"OneAboveLimit", "2147483648", "bytes", 1, false, 0},
      {"HalfAboveLimitRoundsUp", "2147483647.5", "bytes", 1, false, 0},
      {"AboveLimitInKilobytes", "2147483.648", "kb", 1000, false, 0},
      {"AboveLimitInMegabytes", "2147.483648", "MB", 1000000, false, 0},
      {"FourGibibytes", "4294967296", "bytes", 1, false, 0},
      {"BeyondSixtyFourBits", "1e19", "bytes", 1, false, 0},
      {"HugeInBytes", "1e300", "bytes", 1, false, 0},
      {"HugeInMegabytes", "1e300", "mb", 1000000, false, 0},
  };
}

// A text that is no number: the program refuses it as a bad number, and
// ParseAmount leaves the amount alone.
struct BadNumberCase {
  const char* Name;
  std::string Text;
};

inline std::vector<BadNumberCase> BadNumberCases() {
  using std::string_literals::operator""s;
  return {
      {"Empty", ""},
      {"SpaceAlone", " "},
      {"PlusAlone", "+"},
      {"SignAlone", "-"},
      {"ExponentAlone", "e5"},
      {"SignedExponentAlone", "-E3"},
      {"Word", "ten"},
      {"WordShownAsTyped", "TEN"},
      {"TwoPoints", "1.2.3"},
      {"Hexadecimal", "0x10"},
      {"DecimalComma", "1,5"},
      {"ThousandsSeparator", "1,000"},
      {"ExponentOfFiveThousand", "1e5000"},
      {"BeyondExtendedRange", "1e4999"},
      {"JustBeyondExtendedRange", "1e4932"},
      {"BelowExtendedRange", "1e-5000"},
      {"BeyondDoubleRange", "1e400"},
      {"NegativeBeyondDoubleRange", "-1e400"},
      {"TabBeforeDigits", "\t5"},
      {"TabAfterDigits", "1\t"},
      {"Infinity", "inf"},
      {"NotANumber", "NaN"},
      {"LowerCaseNotANumber", "nan"},
      {"SpaceBetweenDigits", "1 2"},
      {"SpaceInExponent", "1e5 0"},
      {"TwoSigns", "++1"},
      {"TwoExponentSigns", "1e++2"},
      {"PointInExponent", "1.5e3.0"},
      {"ByteBeyondAscii", "\xB9"},
      {"NulAfterDigit", "1\0"s},
  };
}

#endif  // SNIPWELL_TEST_AMOUNT_CASES_H_
