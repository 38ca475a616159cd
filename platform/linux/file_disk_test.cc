// Tests of the length of a disk on Linux, on a real block device: a loop
// device over an image of 1 MiB, which only root can make. Its length in
// bytes is what BLKGETSIZE64 gives; BLKGETSIZE would give its sectors of 512
// bytes (2048), which a part from its end would take for its length.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "test/loop_device_linux.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

using FileDiskLinuxTest = scratch::FolderTest;

constexpr std::int64_t kImageSize = std::int64_t{1} << 20;

TEST_F(FileDiskLinuxTest, ALoopDeviceHasTheLengthOfItsImage) {
  const std::string image = folder_ + "disk.img";
  scratch::WriteWholeFile(image, std::string(kImageSize, 'd'));
  loop::LoopDevice device(image);
  if (device.Path().empty()) GTEST_SKIP() << device.Failure();
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(device.Path(), &file));
  std::int64_t length = 0;
  EXPECT_TRUE(platform::FileLength(file, &length));
  EXPECT_EQ(length, kImageSize);
  EXPECT_TRUE(platform::CloseFile(file));
}

}  // namespace
