// Tests of the memory for a part.

#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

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

TEST(AllocateBytesTest, MemoryThatCannotBeHadGivesNull) {
  EXPECT_EQ(platform::AllocateBytes(std::size_t{1} << 62), nullptr);
}

}  // namespace
