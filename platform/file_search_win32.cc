// The directory search on Windows: FindFirstFileA with the name as it was
// given, so that "*" and "?" are matched by the search and a relative name is
// taken against the current directory. Only the first entry found is looked
// at. A stream of a file is no entry of a folder, and FindFirstFileA finds
// none for its name: the name less its stream suffix, the file that holds the
// stream, is searched for instead.

#include <windows.h>

#include <string>

#include "platform/file_name.h"
#include "platform/file_search.h"

namespace platform {

namespace {

// The last-write time, in local time, as a DOS date and time. The conversion
// fails for times before 1980 and after 2107.
bool IsDosTime(const FILETIME& last_write) {
  FILETIME local;
  if (FileTimeToLocalFileTime(&last_write, &local) == 0) return false;
  WORD date = 0;
  WORD time = 0;
  return FileTimeToDosDateTime(&local, &date, &time) != 0;
}

}  // namespace

// The entry that the search found exists, whether or not its handle can be
// closed again: a failing FindClose changes nothing about the result, so it
// is left alone.
bool FindFileEntry(const std::string& name, FileEntry* entry) {
  if (!IsUsableFileName(name)) return false;
  std::size_t stream = StreamSuffixStart(name);
  std::string searched = name.substr(0, stream);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(searched.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  entry->IsDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry->HasDosTime = IsDosTime(found.ftLastWriteTime);
  entry->IsStream = stream != std::string::npos;
  return true;
}

}  // namespace platform
