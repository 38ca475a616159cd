// Unnamed files on a POSIX system that has nothing beyond POSIX: none.
// POSIX has no file without a name that could be given one later, so a new
// output is created under its name (with O_EXCL) and removed again when a
// signal ends the process before it is complete (signal_end_posix.h), and an
// overwrite takes the route through memory. A port to a system with such
// files supplies its own file.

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
