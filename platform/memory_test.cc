// Tests of the memory for a part.

#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>

namespace {

TEST(AllocateBytesTest, GivesWritableMemoryOfTheSize) {
  for (std::size_t size :
       {std::size_t{1}, std::size_t{4096}, std::size_t{64} * 1024 * 1024 + 1}) {
    SCOPED_TRACE(size);
    char* memory = platform::AllocateBytes(size);
    ASSERT_NE(memory, nullptr);
    std::memset(memory, 'x', size);
    EXPECT_EQ(memory[size - 1], 'x');
    platform::ReleaseBytes(memory, size);
  }
}

// Seven eighths of the address space: no process has that much in one piece,
// with 32-bit or with 64-bit addresses.
TEST(AllocateBytesTest, MemoryThatCannotBeHadGivesNull) {
  EXPECT_EQ(
      platform::AllocateBytes(std::numeric_limits<std::size_t>::max() / 8 * 7),
      nullptr);
}

// Sizes at the end of std::size_t, which a round-up to whole pages would
// wrap to a small block.
TEST(AllocateBytesTest, SizeAtTheEndOfTheRangeGivesNull) {
  const std::size_t largest = std::numeric_limits<std::size_t>::max();
  for (std::size_t size : {largest, largest - 4096}) {
    EXPECT_EQ(platform::AllocateBytes(size), nullptr) << size;
  }
}

}  // namespace
