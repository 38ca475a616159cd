// Copying a range on a POSIX system that has nothing beyond POSIX: there is
// no call for it (copy_file_range is Linux's and FreeBSD's, not POSIX's), so
// a part is always read into memory and written from there. A port to a
// system that has one supplies its own file, as Linux does
// (file_copy_linux.cc).

#include "platform/file_copy.h"

namespace platform {

bool CopiesWithinSystem() { return false; }

CopyOutcome CopyFileRange(FileHandle, std::int64_t, std::size_t, FileHandle) {
  return CopyOutcome::kNotSupported;
}

}  // namespace platform
