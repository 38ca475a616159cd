// The sizes in which the tests write their files, parts and limits: the
// decimal megabyte of the program's unit MB, and the binary mebibyte and
// gibibyte of the system's limits, pages and blocks.

#ifndef SNIPWELL_TEST_BYTE_SIZES_H_
#define SNIPWELL_TEST_BYTE_SIZES_H_

#include <cstdint>

inline constexpr std::uint64_t kMegabyte = 1000000;
inline constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kGibibyte = std::uint64_t{1} << 30;

#endif  // SNIPWELL_TEST_BYTE_SIZES_H_
