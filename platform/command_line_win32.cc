// The argument list on Windows: the process's raw command line, split by the
// program's own rules. The arguments that the C runtime hands to main() are
// split by other rules (backslash escapes, doubled quotes) and are not used.

#include <windows.h>

#include "platform/command_line.h"
#include "platform/command_line_split.h"

namespace platform {

namespace {

// CharNextA steps over a double-byte character of the ANSI code page whole.
// The splitter never calls it on the terminating NUL, and it clamps what
// comes back, so a result that does not move on cannot stall the scan.
const char* NextCharacter(const char* character) {
  return CharNextA(character);
}

}  // namespace

// GetCommandLineA cannot fail; a null result would still give an empty list.
std::vector<std::string> ArgumentList(int, char**) {
  return SplitCommandLine(GetCommandLineA(), NextCharacter);
}

}  // namespace platform
