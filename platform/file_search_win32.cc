// The lookups on Windows. The directory search is FindFirstFileA with the
// name as it was given, so that "*" and "?" are matched by the search and a
// relative name is taken against the current directory; only the first entry
// found is looked at. It needs the right to list the folder, which a user may
// lack in a folder where files may still be opened and created (the drop box
// of a file server, or a folder of mode 0311 under wine): there the search
// fails, and only GetFileAttributesExA, which takes the name alone, can tell
// whether the file is there.
//
// A stream of a file is no entry of a folder, and on NTFS no lookup finds an
// entry for its name when the stream does not exist yet: the name less its
// stream suffix, the file that holds the stream, is looked up as well. Under
// wine the same name is that of a Linux file, colon included, which the whole
// name finds.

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

void Describe(DWORD attributes, const FILETIME& last_write, FileEntry* entry) {
  entry->IsDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry->HasDosTime = IsDosTime(last_write);
}

// Only these errors report that nothing has the name: the file or its folder
// is not there, or (from some network redirectors) the search ended without
// an entry. Any other error, ERROR_ACCESS_DENIED above all, tells nothing
// about the name.
Lookup FailedLookup() {
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                 error == ERROR_NO_MORE_FILES
             ? Lookup::kNotFound
             : Lookup::kFailed;
}

// The entry that the search found exists, whether or not its handle can be
// closed again: a failing FindClose changes nothing about the result, so it
// is left alone.
Lookup Search(const std::string& name, FileEntry* entry) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return FailedLookup();
  FindClose(search);
  Describe(found.dwFileAttributes, found.ftLastWriteTime, entry);
  return Lookup::kFound;
}

Lookup Query(const std::string& name, FileEntry* entry) {
  WIN32_FILE_ATTRIBUTE_DATA found;
  if (GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &found) == 0) {
    return FailedLookup();
  }
  Describe(found.dwFileAttributes, found.ftLastWriteTime, entry);
  return Lookup::kFound;
}

Lookup Look(const std::string& name, bool by_name_alone, FileEntry* entry) {
  return by_name_alone ? Query(name, entry) : Search(name, entry);
}

// Looks the name up, a name with a stream suffix both as the file that holds
// the stream and as a whole:
//
//   Holder       Whole name   Result
//   a file       -            the holder (not looked up)
//   any          a file       the whole name
//   a folder     any other    the holder: its folder was listed, so the
//                             whole name's failure is about the name
//   not found    any other    the whole name
//   failed       any other    failed: a file may have the holder's name
Lookup LookUp(const std::string& name, bool by_name_alone, FileEntry* entry) {
  if (!IsUsableFileName(name)) return Lookup::kNotFound;
  std::size_t stream = StreamSuffixStart(name);
  entry->IsStream = stream != std::string::npos;
  if (!entry->IsStream) return Look(name, by_name_alone, entry);
  Lookup holder = Look(name.substr(0, stream), by_name_alone, entry);
  if (holder == Lookup::kFound && !entry->IsDirectory) return holder;
  FileEntry whole;
  Lookup named = Look(name, by_name_alone, &whole);
  bool whole_is_file = named == Lookup::kFound && !whole.IsDirectory;
  if (!whole_is_file && holder != Lookup::kNotFound) return holder;
  entry->IsDirectory = whole.IsDirectory;
  entry->HasDosTime = whole.HasDosTime;
  return named;
}

}  // namespace

Lookup FindFileEntry(const std::string& name, FileEntry* entry) {
  return LookUp(name, false, entry);
}

Lookup QueryFileEntry(const std::string& name, FileEntry* entry) {
  return LookUp(name, true, entry);
}

}  // namespace platform
