// Copying a range on Windows: there is no call for it. The file API copies
// a range of one file into another inside the system only as block cloning
// on ReFS (FSCTL_DUPLICATE_EXTENTS_TO_FILE) and as a server-side copy on an
// SMB share, neither of which a file on NTFS or FAT has, so a part is always
// read into memory and written from there, and no file is looked at for a
// copy.

#include <windows.h>

#include "platform/file_copy.h"

namespace platform {

bool CopiesWithinSystem() { return false; }

CopyOutcome CopyFilePiece(FileHandle, std::int64_t, FileHandle, std::int64_t,
                          std::size_t, std::size_t* copied) {
  *copied = 0;
  return CopyOutcome::kNotSupported;
}

// The holes of a sparse file of NTFS are not asked for
// (FSCTL_QUERY_ALLOCATED_RANGES), as no copy would skip them.
bool NextDataRange(FileHandle, std::int64_t offset, std::int64_t end,
                   std::int64_t* data_start, std::int64_t* data_end) {
  *data_start = offset;
  *data_end = end;
  return offset < end;
}

bool SetFileLength(FileHandle file, std::int64_t length) {
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(reinterpret_cast<HANDLE>(file),
                                    FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool LookAtOutput(const std::string&, OutputSpace*) { return false; }

}  // namespace platform
