// The lookups on POSIX: stat(), following symbolic links, for the search and
// the query alike, as stat() needs no right to list a folder, only to pass
// through it. Names are taken literally; "*", "?" and ":" are ordinary
// characters here, and a file has no streams.

#include <errno.h>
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

// What a failed stat() tells, by its error:
//
//   ENOENT, ENOTDIR        nothing has the name
//   EACCES, ELOOP,         the name cannot be followed to its end, and an
//   ENAMETOOLONG           open of it fails the same way: no file can be
//                          reached by it, so none is found
//   any other (EIO, ...)   the file may be there or not
Lookup FailedLookup(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case ELOOP:
    case ENAMETOOLONG:
      return Lookup::kNotFound;
    default:
      return Lookup::kFailed;
  }
}

}  // namespace

Lookup FindFileEntry(const std::string& name, FileEntry* entry) {
  if (!IsUsableFileName(name)) return Lookup::kNotFound;
  struct stat status;
  if (stat(name.c_str(), &status) != 0) return FailedLookup(errno);
  entry->IsDirectory = S_ISDIR(status.st_mode);
  entry->HasDosTime = IsDosTime(status.st_mtime);
  entry->IsStream = false;
  return Lookup::kFound;
}

Lookup QueryFileEntry(const std::string& name, FileEntry* entry) {
  return FindFileEntry(name, entry);
}

}  // namespace platform
