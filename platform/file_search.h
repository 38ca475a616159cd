// Looking a name up in the file system without opening it: by a search of
// its folder, or by the name alone.

#ifndef SNIPWELL_PLATFORM_FILE_SEARCH_H_
#define SNIPWELL_PLATFORM_FILE_SEARCH_H_

#include <string>

namespace platform {

struct FileEntry {
  bool IsDirectory = false;
  // The last-write time, in local time, lies from 1980-01-01 00:00:00 to
  // 2107-12-31 23:59:59, the range of a DOS date and time.
  bool HasDosTime = false;
  // The name holds a stream suffix (Windows: "a.txt:notes", "a.txt::$DATA"),
  // so that on NTFS it names a stream of the entry found, not an entry of its
  // own.
  bool IsStream = false;
};

// What a lookup found out about a name.
enum class Lookup {
  // An entry has the name; the FileEntry tells what it is.
  kFound,
  // The system reports that no entry has the name, or the name cannot be
  // handed to it (IsUsableFileName in file_name.h).
  kNotFound,
  // The lookup failed for another reason, such as a folder that may be
  // written but not listed: an entry of the name may exist or not.
  kFailed,
};

// Looks the name up with the directory search and fills `entry` when it is
// found. Where the search matches wildcards (Windows), "*" and "?" are
// matched, and the first entry found is taken. Where files have named
// streams (Windows), a name with a stream suffix (StreamSuffixStart in
// file_name.h) is looked up twice: as the name before the suffix, the file
// that holds the stream on NTFS, and as the whole name, which may be a file
// of its own elsewhere (a Linux file under wine). A file found under either
// name is taken first; whether anything has the name is known only when both
// lookups tell. Elsewhere a colon is an ordinary character of the name.
Lookup FindFileEntry(const std::string& name, FileEntry* entry);

// Looks the name up as FindFileEntry does, but by the name alone, as an open
// reaches it, with no search of its folder: it needs no right to list the
// folder, only to pass through it. Wildcards are not matched.
Lookup QueryFileEntry(const std::string& name, FileEntry* entry);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_SEARCH_H_
