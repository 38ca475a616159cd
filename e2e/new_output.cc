// How the program makes a new output, and the seam that changes it.

#include "new_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "child_command.h"
#include "preload.h"

namespace e2e {

bool MakesNewOutputsUnnamed(const std::string& folder) {
  if (IsWindowsProgram() || IsPosixOnlyProgram()) return false;
  int unnamed = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed < 0) return false;
  close(unnamed);
  return true;
}

void TakeAwayUnnamedFiles(RunOptions* options, const std::string& fault) {
  AddPreloaded(options, PreloadLibrary("unnamed_file_fault"),
               {"SNIPWELL_E2E_UNNAMED_FAULT=" + fault});
}

}  // namespace e2e
