// Tests of the copy of pieces between two open files and of the files'
// lengths, the same on every system: where the system copies at all, a piece
// lands at the offset that it is given in the output and neither file's
// position counts; where it cannot, nothing is done, and the caller is told
// so. A file that the system tells no holes of is data from end to end.

#include "platform/file_copy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

using platform::CopyOutcome;

class FileCopyTest : public scratch::SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    output_ = folder_ + "output.dat";
    ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &source_file_));
    ASSERT_TRUE(platform::CreateExclusiveForWriting(output_, &output_file_));
  }
  void TearDown() override {
    if (source_file_ != platform::kNoFile) platform::CloseFile(source_file_);
    if (output_file_ != platform::kNoFile) platform::CloseFile(output_file_);
    SourceTest::TearDown();
  }

  // Copies [offset, offset + length) of the source to `at` in the output, in
  // as many pieces as the system takes; the outcome of the last one.
  CopyOutcome Copy(std::int64_t offset, std::size_t length, std::int64_t at) {
    while (length > 0) {
      std::size_t copied = 0;
      CopyOutcome outcome = platform::CopyFilePiece(
          source_file_, offset, output_file_, at, length, &copied);
      if (outcome != CopyOutcome::kCopied) {
        EXPECT_EQ(copied, 0u);
        return outcome;
      }
      EXPECT_GT(copied, 0u);
      EXPECT_LE(copied, length);
      offset += static_cast<std::int64_t>(copied);
      at += static_cast<std::int64_t>(copied);
      length -= copied;
    }
    return CopyOutcome::kCopied;
  }

  // Closes the output and returns what it holds.
  std::string Output() {
    EXPECT_TRUE(platform::CloseFile(output_file_));
    output_file_ = platform::kNoFile;
    return scratch::ReadWholeFile(output_);
  }

  std::string output_;
  platform::FileHandle source_file_ = platform::kNoFile;
  platform::FileHandle output_file_ = platform::kNoFile;
};

// The second piece goes before the first one in the output, and the source
// still stands at its start after both.
TEST_F(FileCopyTest, CopiesPiecesToTheirOffsetsOrNothing) {
  CopyOutcome first = Copy(4, 3, 2);
  CopyOutcome second = Copy(0, 2, 0);
  char start[2] = {0, 0};
  std::size_t delivered = 0;
  EXPECT_TRUE(platform::ReadBytes(source_file_, start, 2, &delivered));
  EXPECT_EQ(std::string(start, delivered), "01");
  if (!platform::CopiesWithinSystem()) {
    EXPECT_EQ(first, CopyOutcome::kNotSupported);
    EXPECT_EQ(second, CopyOutcome::kNotSupported);
    EXPECT_EQ(Output(), "");
    return;
  }
  EXPECT_EQ(first, CopyOutcome::kCopied);
  EXPECT_EQ(second, CopyOutcome::kCopied);
  EXPECT_EQ(Output(), "01456");
}

// The source ends before the range does: what it had is copied, and the
// source is to blame.
TEST_F(FileCopyTest, ASourceThatEndsEarlyFailsTheCopy) {
  if (!platform::CopiesWithinSystem()) {
    GTEST_SKIP() << "the system copies no range between files";
  }
  EXPECT_EQ(Copy(8, 5, 0), CopyOutcome::kSourceFailed);
  for (std::int64_t offset : {10, 20}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(Copy(offset, 5, 2), CopyOutcome::kSourceFailed);
  }
  EXPECT_EQ(Output(), "89");
}

// A file that was written from end to end has no hole.
TEST_F(FileCopyTest, AWrittenFileIsDataFromEndToEnd) {
  std::int64_t start = -1;
  std::int64_t stop = -1;
  ASSERT_TRUE(platform::NextDataRange(source_file_, 3, 8, &start, &stop));
  EXPECT_EQ(start, 3);
  EXPECT_EQ(stop, 8);
  char first = 0;
  std::size_t delivered = 0;
  EXPECT_TRUE(platform::ReadBytes(source_file_, &first, 1, &delivered));
  EXPECT_EQ(first, '0');
}

TEST_F(FileCopyTest, ALengthCutsOrExtendsWithZeros) {
  std::size_t written = 0;
  ASSERT_TRUE(platform::WriteBytes(output_file_, "abcdef", 6, &written));
  EXPECT_TRUE(platform::SetFileLength(output_file_, 3));
  EXPECT_TRUE(platform::SetFileLength(output_file_, 5));
  EXPECT_EQ(Output(), std::string("abc\0\0", 5));
}

}  // namespace
