// Unnamed files where the system has none: the plain form of a POSIX system
// without them (file_posix.h). POSIX has no file without a name that could
// be given one later, so a new output is created under its name (with
// O_EXCL) and removed again when a signal ends the process before it is
// complete (signal_end_posix.h), and an overwrite takes the route through
// memory. A port to a system with such files supplies its own file, as
// Linux does (linux/file_unnamed.cc).

#include <errno.h>

#include <string>

#include "platform/file_posix.h"

namespace platform {

UnnamedFile OpenUnnamedFile(const std::string&, bool, int*) {
  return UnnamedFile::kNotAvailable;
}

bool NameUnnamedFile(int, const std::string&) {
  errno = ENOSYS;
  return false;
}

bool OnNetworkShare(int) { return false; }

}  // namespace platform
