// The length of a file on POSIX, for the copy of a part (file_copy.h).

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

#include "platform/file_copy.h"
#include "platform/retry_posix.h"

namespace platform {

// A file that has the length already is left alone: ftruncate() would still
// give it new times, and on ext4 a cut of an empty file to 0 bytes marks it
// to be flushed to the disk when it is closed (file_posix.cc).
bool SetFileLength(FileHandle file, std::int64_t length) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size == length) {
    return true;
  }
  return RetryInterrupted([&] {
           return ftruncate(static_cast<int>(file), static_cast<off_t>(length));
         }) == 0;
}

}  // namespace platform
