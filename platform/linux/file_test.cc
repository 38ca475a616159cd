// Tests of the POSIX file layer on what Linux alone has: the files of /proc,
// which have a size of 0 whatever they hold, and the entries of
// /proc/self/fd, by which a pipe has a name.

#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

using LinuxFileTest = scratch::FolderTest;

// A pipe reached by a name (/dev/stdin, /proc/self/fd/...) is a FIFO as
// well; its bytes stay in it.
TEST_F(LinuxFileTest, APipeGivenByNameIsNoSource) {
  scratch::Stream reader = scratch::kNoStream;
  scratch::Stream writer = scratch::kNoStream;
  scratch::MakePipe(&reader, &writer);
  scratch::WriteStream(writer, "abc");
  platform::FileHandle file = platform::kNoFile;
  EXPECT_FALSE(platform::OpenExclusiveForReading(
      "/proc/self/fd/" + std::to_string(reader), &file));
  EXPECT_EQ(file, platform::kNoFile);
  EXPECT_EQ(scratch::ReadStream(reader, 16), "abc");
  scratch::CloseStream(reader);
  scratch::CloseStream(writer);
}

// A file of /proc has a size of 0 although it has content: a move from its
// end is refused, and its first bytes are read as usual.
TEST_F(LinuxFileTest, AFileOfProcHasNoEndToMoveFrom) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading("/proc/self/status", &file));
  EXPECT_FALSE(platform::MoveFilePointer(file, -3, true));
  EXPECT_TRUE(platform::MoveFilePointer(file, 0, false));
  char part[5];
  std::size_t delivered = 0;
  EXPECT_TRUE(platform::ReadBytes(file, part, sizeof part, &delivered));
  EXPECT_EQ(std::string(part, delivered), "Name:");
  EXPECT_TRUE(platform::CloseFile(file));
}

// A file of /proc is a regular file, and has a length: 0, whatever it holds.
TEST_F(LinuxFileTest, AFileOfProcHasALengthOfZero) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading("/proc/self/status", &file));
  std::int64_t length = -1;
  EXPECT_TRUE(platform::FileLength(file, &length));
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(platform::CloseFile(file));
}

}  // namespace
