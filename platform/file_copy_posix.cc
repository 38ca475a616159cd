// Copying a range on a POSIX system that has nothing beyond POSIX: there is
// no call for it (copy_file_range is Linux's and FreeBSD's, not POSIX's), so
// a part is always read into memory and written from there, and no file is
// looked at for a copy. A port to a system that has one supplies its own
// file, as Linux does (file_copy_linux.cc).

#include <sys/types.h>
#include <unistd.h>

#include "platform/file_copy.h"
#include "platform/retry_posix.h"

namespace platform {

bool CopiesWithinSystem() { return false; }

CopyOutcome CopyFilePiece(FileHandle, std::int64_t, FileHandle, std::int64_t,
                          std::size_t, std::size_t* copied) {
  *copied = 0;
  return CopyOutcome::kNotSupported;
}

// POSIX tells no holes.
bool NextDataRange(FileHandle, std::int64_t offset, std::int64_t end,
                   std::int64_t* data_start, std::int64_t* data_end) {
  *data_start = offset;
  *data_end = end;
  return offset < end;
}

bool SetFileLength(FileHandle file, std::int64_t length) {
  return RetryInterrupted([&] {
           return ftruncate(static_cast<int>(file), static_cast<off_t>(length));
         }) == 0;
}

bool LookAtOutput(const std::string&, OutputSpace*) { return false; }

}  // namespace platform
