// The length of a disk on Linux: the ioctl BLKGETSIZE64, in bytes. Its
// number is made with size_t, which <stddef.h> gives outside std.

#include <linux/fs.h>
#include <stddef.h>
#include <sys/ioctl.h>

#include <cstdint>

#include "platform/file_posix.h"

namespace platform {

bool DiskLength(int descriptor, std::int64_t* length) {
  std::uint64_t bytes = 0;
  if (ioctl(descriptor, BLKGETSIZE64, &bytes) != 0) return false;
  *length = static_cast<std::int64_t>(bytes);
  return true;
}

}  // namespace platform
