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
  // The name is that of a stream of the entry found, not of an entry of its
  // own: on Windows, "a.txt:notes" or "a.txt::$DATA" of the file a.txt.
  bool IsStream = false;
};

// Looks the name up and fills `entry`. False when no entry is found, the name
// is empty or cannot be searched for. Where files have named streams
// (Windows), a name with a stream suffix (StreamSuffixStart in file_name.h)
// is looked up as the name before the suffix, the file that holds the
// stream; elsewhere a colon is an ordinary character of the name.
bool FindFileEntry(const std::string& name, FileEntry* entry);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_SEARCH_H_
