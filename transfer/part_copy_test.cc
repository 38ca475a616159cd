// Tests of the sizes of the pieces in which a part is moved; what the pieces
// move is tested with the stages that use them (extract_test.cc,
// file_output_test.cc).

#include "transfer/part_copy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = kKiB * kKiB;

TEST(PartCopyTest, APieceGrowsWhenQuickAndShrinksWhenSlow) {
  struct Case {
    std::size_t Size;
    double Seconds;
    std::size_t Next;
  };
  for (const Case& c :
       {Case{kMiB, 0.001, 2 * kMiB}, Case{kMiB, 0.049, 2 * kMiB},
        Case{kMiB, 0.05, kMiB}, Case{kMiB, 0.25, kMiB},
        Case{kMiB, 0.26, kMiB / 2}, Case{kMiB, 30.0, kMiB / 2},
        Case{1024 * kMiB, 0.001, 1024 * kMiB},
        Case{512 * kMiB, 0.0, 1024 * kMiB}, Case{64 * kKiB, 1.0, 64 * kKiB},
        Case{128 * kKiB, 1.0, 64 * kKiB}}) {
    SCOPED_TRACE(std::to_string(c.Size) + " in " + std::to_string(c.Seconds));
    EXPECT_EQ(NextPieceSize(c.Size, c.Seconds), c.Next);
  }
}

}  // namespace
