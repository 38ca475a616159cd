// Looking a name up in the file system without opening it.

#ifndef SNIPWELL_PLATFORM_FILE_SEARCH_H_
#define SNIPWELL_PLATFORM_FILE_SEARCH_H_

#include <string>

namespace platform {

struct FileEntry {
  bool IsDirectory = false;
  // The last-write time, in local time, lies from 1980-01-01 00:00:00 to
  // 2107-12-31 23:59:59, the range of a DOS date and time.
  bool HasDosTime = false;
};

// Looks the name up and fills `entry`. False when no entry is found, the name
// is empty or cannot be searched for.
bool FindFileEntry(const std::string& name, FileEntry* entry);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_SEARCH_H_
