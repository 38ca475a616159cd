// The length of a file on Windows, for the copy of a part (file_copy.h).

#include <windows.h>

#include <cstdint>

#include "platform/file_copy.h"

namespace platform {

bool SetFileLength(FileHandle file, std::int64_t length) {
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(reinterpret_cast<HANDLE>(file),
                                    FileEndOfFileInfo, &end, sizeof end) != 0;
}

}  // namespace platform
