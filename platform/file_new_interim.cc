// INTERIM, replaced when the new-file work lands: a new output created under
// its name as before, and no aside file.

#include "platform/file.h"

namespace platform {

bool CreateNewFile(const std::string& name, FileHandle* file) {
  return CreateExclusiveForWriting(name, file);
}

bool KeepNewFile(const std::string& name, FileHandle file, bool complete) {
  bool stored = complete && ExclusionHeld(file) && FileHasName(name, file);
  bool closed = CloseFile(file);
  return stored && closed;
}

bool CreateAsideFile(const std::string&, FileHandle*) { return false; }

}  // namespace platform
