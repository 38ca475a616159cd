// The directory search on POSIX: stat(), following symbolic links. Names are
// taken literally; "*", "?" and ":" are ordinary characters here, and a file
// has no streams.

#include <sys/stat.h>
#include <time.h>

#include "platform/file_name.h"
#include "platform/file_search.h"

namespace platform {

namespace {

// The DOS date and time count years from 1980 to 2107.
bool IsDosTime(time_t time) {
  struct tm local;
  if (localtime_r(&time, &local) == nullptr) return false;
  int year = local.tm_year + 1900;
  return year >= 1980 && year <= 2107;
}

}  // namespace

bool FindFileEntry(const std::string& name, FileEntry* entry) {
  if (!IsUsableFileName(name)) return false;
  struct stat status;
  if (stat(name.c_str(), &status) != 0) return false;
  entry->IsDirectory = S_ISDIR(status.st_mode);
  entry->HasDosTime = IsDosTime(status.st_mtime);
  entry->IsStream = false;
  return true;
}

}  // namespace platform
