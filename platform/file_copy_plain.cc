// Copying a range on a system without a call for it: a part is always read
// into memory and written from there, no file is looked at for a copy, and
// every file is data from end to end. It serves two systems:
//
//   system   why it copies nothing inside the system
//   -------  ------------------------------------------------------------
//   posix    POSIX has no such call (copy_file_range is Linux's and
//            FreeBSD's), and told no holes before its edition of 2024
//            (SEEK_DATA)
//   win32    the file API copies a range inside the system only as block
//            cloning on ReFS (FSCTL_DUPLICATE_EXTENTS_TO_FILE) and as a
//            server-side copy on an SMB share, neither of which a file on
//            NTFS or FAT has; the holes of a sparse file of NTFS
//            (FSCTL_QUERY_ALLOCATED_RANGES) would serve no copy
//
// A port to a system that has such a call supplies its own file, as Linux
// does (linux/file_copy.cc). The length of a file is the family's
// (file_copy_posix.cc, file_copy_win32.cc).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_copy.h"

namespace platform {

bool CopiesWithinSystem() { return false; }

CopyOutcome CopyFilePiece(FileHandle, std::int64_t, FileHandle, std::int64_t,
                          std::size_t, std::size_t* copied) {
  *copied = 0;
  return CopyOutcome::kNotSupported;
}

bool NextDataRange(FileHandle, std::int64_t offset, std::int64_t end,
                   std::int64_t* data_start, std::int64_t* data_end) {
  *data_start = offset;
  *data_end = end;
  return offset < end;
}

bool LookAtOutput(const std::string&, OutputSpace*) { return false; }

}  // namespace platform
