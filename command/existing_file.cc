// The existence tests over the platform's directory search.

#include "command/existing_file.h"

#include "platform/file_search.h"

bool IsExistingFile(const std::string& name) {
  platform::FileEntry entry;
  return platform::FindFileEntry(name, &entry) && !entry.IsDirectory &&
         !entry.IsStream && entry.HasDosTime;
}

bool IsExistingOutputFile(const std::string& name) {
  platform::FileEntry entry;
  return platform::FindFileEntry(name, &entry) && !entry.IsDirectory;
}
