// Tests of the copy of a range between two open files, the same on every
// system: where the system copies at all, the range lands at the output's
// position and the source's own position stays; where it cannot, nothing is
// done, and the caller is told so.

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

  // Closes both files and returns what the output holds.
  std::string Output() {
    EXPECT_TRUE(platform::CloseFile(output_file_));
    output_file_ = platform::kNoFile;
    return scratch::ReadWholeFile(output_);
  }

  std::string output_;
  platform::FileHandle source_file_ = platform::kNoFile;
  platform::FileHandle output_file_ = platform::kNoFile;
};

TEST_F(FileCopyTest, CopiesRangesOneAfterAnotherOrNothing) {
  CopyOutcome first = platform::CopyFileRange(source_file_, 4, 3, output_file_);
  CopyOutcome second =
      platform::CopyFileRange(source_file_, 0, 2, output_file_);
  // The source still stands at its start.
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
  EXPECT_EQ(Output(), "45601");
}

// The source ends before the range does: what it had is copied, and the
// source is to blame.
TEST_F(FileCopyTest, ASourceThatEndsEarlyFailsTheCopy) {
  if (!platform::CopiesWithinSystem()) {
    GTEST_SKIP() << "the system copies no range between files";
  }
  for (std::int64_t offset : {8, 10, 20}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(platform::CopyFileRange(source_file_, offset, 5, output_file_),
              CopyOutcome::kSourceFailed);
  }
  EXPECT_EQ(Output(), "89");
}

TEST_F(FileCopyTest, NothingIsCopiedForAnEmptyRange) {
  EXPECT_EQ(platform::CopyFileRange(source_file_, 3, 0, output_file_),
            platform::CopiesWithinSystem() ? CopyOutcome::kCopied
                                           : CopyOutcome::kNotSupported);
  EXPECT_EQ(Output(), "");
}

}  // namespace
