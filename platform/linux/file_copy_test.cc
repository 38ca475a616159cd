// Tests of the copy inside the Linux kernel on real kernel objects: between
// two file systems copy_file_range refuses and sendfile copies; from a pipe
// and into a device both refuse, and the caller is told that nothing was
// done. The holes of a sparse file are told, and an output is looked at for
// the route of an overwrite.

#include "platform/file_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

using platform::CopyOutcome;

using FileCopyLinuxTest = scratch::FolderTest;

// /dev/shm is a tmpfs, of another device than the scratch folder. The
// source there gets a name of its own from mkstemp.
TEST_F(FileCopyLinuxTest, CopiesBetweenTwoFileSystems) {
  struct stat shm;
  struct stat here;
  if (stat("/dev/shm", &shm) != 0 || stat(folder_.c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no /dev/shm on a file system of its own";
  }
  std::string source = "/dev/shm/snipwell-copy-XXXXXX";
  const int made = mkstemp(source.data());
  ASSERT_GE(made, 0) << std::strerror(errno);
  EXPECT_EQ(close(made), 0);
  scratch::WriteWholeFile(source, "0123456789");
  platform::FileHandle from = platform::kNoFile;
  platform::FileHandle to = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source, &from));
  ASSERT_TRUE(platform::CreateExclusiveForWriting(folder_ + "out", &to));
  std::size_t copied = 0;
  EXPECT_EQ(platform::CopyFilePiece(from, 2, to, 0, 6, &copied),
            CopyOutcome::kCopied);
  EXPECT_EQ(copied, 6u);
  EXPECT_TRUE(platform::CloseFile(from));
  EXPECT_TRUE(platform::CloseFile(to));
  unlink(source.c_str());
  EXPECT_EQ(scratch::ReadWholeFile(folder_ + "out"), "234567");
}

TEST_F(FileCopyLinuxTest, APipeOrADeviceIsNotCopiedAtAll) {
  scratch::Stream reader = scratch::kNoStream;
  scratch::Stream writer = scratch::kNoStream;
  scratch::MakePipe(&reader, &writer);
  scratch::WriteStream(writer, "abc");
  scratch::WriteWholeFile(folder_ + "source", "0123456789");
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(folder_ + "source", &file));
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  platform::FileHandle output = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(folder_ + "out", &output));
  std::size_t copied = 0;
  EXPECT_EQ(platform::CopyFilePiece(reader, 0, output, 0, 3, &copied),
            CopyOutcome::kNotSupported);
  EXPECT_EQ(platform::CopyFilePiece(file, 0, full, 0, 3, &copied),
            CopyOutcome::kNotSupported);
  EXPECT_EQ(copied, 0u);
  // What the pipe held is still there for its reader.
  EXPECT_EQ(scratch::ReadStream(reader, 3), "abc");
  EXPECT_TRUE(platform::CloseFile(output));
  EXPECT_TRUE(platform::CloseFile(file));
  close(full);
  scratch::CloseStream(reader);
  scratch::CloseStream(writer);
  EXPECT_EQ(scratch::ReadWholeFile(folder_ + "out"), "");
}

// A file of 3 MiB whose only data is 4 KiB at 1 MiB and the last 4 KiB:
// every file system that reports holes at all (ext4, XFS, btrfs, tmpfs)
// reports those of 1 MiB.
TEST_F(FileCopyLinuxTest, TellsTheDataOfASparseFile) {
  constexpr std::int64_t kMiB = 1 << 20;
  const std::string name = folder_ + "sparse";
  scratch::WriteWholeFile(name, "");
  scratch::WriteAt(name, kMiB, std::string(4096, 'a'));
  scratch::WriteAt(name, 3 * kMiB - 4096, std::string(4096, 'b'));
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(name, &file));
  std::int64_t start = -1;
  std::int64_t stop = -1;
  ASSERT_TRUE(platform::NextDataRange(file, 0, 3 * kMiB, &start, &stop));
  if (start == 0) {
    platform::CloseFile(file);
    GTEST_SKIP() << "the scratch folder's file system reports no holes";
  }
  EXPECT_EQ(start, kMiB);
  EXPECT_GE(stop, kMiB + 4096);
  EXPECT_LT(stop, 3 * kMiB - 4096);
  ASSERT_TRUE(platform::NextDataRange(file, stop, 3 * kMiB, &start, &stop));
  EXPECT_EQ(stop, 3 * kMiB);
  EXPECT_LE(start, 3 * kMiB - 4096);
  // A range that ends before the data, and one that the last data cuts.
  EXPECT_FALSE(platform::NextDataRange(file, 0, kMiB, &start, &stop));
  ASSERT_TRUE(platform::NextDataRange(file, kMiB + 1, kMiB + 2, &start, &stop));
  EXPECT_EQ(start, kMiB + 1);
  EXPECT_EQ(stop, kMiB + 2);
  // The position stays where it was.
  char first = 1;
  std::size_t delivered = 0;
  EXPECT_TRUE(platform::ReadBytes(file, &first, 1, &delivered));
  EXPECT_EQ(first, 0);
  platform::CloseFile(file);
}

TEST_F(FileCopyLinuxTest, LooksAtAnOutputThroughItsName) {
  scratch::WriteWholeFile(folder_ + "out", "0123456789");
  ASSERT_EQ(symlink("out", (folder_ + "link").c_str()), 0);
  platform::OutputSpace space;
  ASSERT_TRUE(platform::LookAtOutput(folder_ + "link", &space));
  EXPECT_TRUE(space.IsRegular);
  EXPECT_EQ(space.Length, 10);
  EXPECT_GT(space.Room, 0);
  ASSERT_TRUE(platform::LookAtOutput("/dev/null", &space));
  EXPECT_FALSE(space.IsRegular);
  EXPECT_FALSE(platform::LookAtOutput(folder_ + "missing", &space));
}

}  // namespace
