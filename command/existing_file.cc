// The existence tests over the platform's lookups.

#include "command/existing_file.h"

#include "platform/file_search.h"

// Each test fills a local entry through a platform lookup and reads its fields only after kFound.
bool IsExistingFile(const std::string& name) {
  platform::FileEntry entry;
  return platform::FindFileEntry(name, &entry) == platform::Lookup::kFound &&
         !entry.IsDirectory && !entry.IsStream && entry.HasDosTime;
}

bool IsExistingOutputFile(const std::string& name) {
  platform::FileEntry entry;
  platform::Lookup found = platform::FindFileEntry(name, &entry);
  if (found == platform::Lookup::kFailed) {
    found = platform::QueryFileEntry(name, &entry);
  }
  // A kFailed left here means that the search and the query both failed, which counts as existing.
  return found == platform::Lookup::kFailed ||
         (found == platform::Lookup::kFound && !entry.IsDirectory);
}
