// Copying a range on Windows: there is no call for it. The file API copies
// a range of one file into another inside the system only as block cloning
// on ReFS (FSCTL_DUPLICATE_EXTENTS_TO_FILE) and as a server-side copy on an
// SMB share, neither of which a file on NTFS or FAT has, so a part is always
// read into memory and written from there.

#include "platform/file_copy.h"

namespace platform {

bool CopiesWithinSystem() { return false; }

CopyOutcome CopyFileRange(FileHandle, std::int64_t, std::size_t, FileHandle) {
  return CopyOutcome::kNotSupported;
}

}  // namespace platform
