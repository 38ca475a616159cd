// Tests of the copy inside the Linux kernel on real kernel objects: between
// two file systems copy_file_range refuses and sendfile copies; from a pipe
// and into a device both refuse, and the caller is told that nothing was
// done.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/file_copy.h"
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
  EXPECT_EQ(platform::CopyFileRange(from, 2, 6, to), CopyOutcome::kCopied);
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
  EXPECT_EQ(platform::CopyFileRange(reader, 0, 3, output),
            CopyOutcome::kNotSupported);
  EXPECT_EQ(platform::CopyFileRange(file, 0, 3, full),
            CopyOutcome::kNotSupported);
  // What the pipe held is still there for its reader.
  EXPECT_EQ(scratch::ReadStream(reader, 3), "abc");
  EXPECT_TRUE(platform::CloseFile(output));
  EXPECT_TRUE(platform::CloseFile(file));
  close(full);
  scratch::CloseStream(reader);
  scratch::CloseStream(writer);
  EXPECT_EQ(scratch::ReadWholeFile(folder_ + "out"), "");
}

}  // namespace
