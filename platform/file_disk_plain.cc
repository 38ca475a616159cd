// The length of a disk where the system tells none: the plain form of a
// POSIX system without a call for it (file_posix.h). POSIX has no call that
// tells it, so a disk has none. Its parts are read all the same, from its
// start or from its end (lseek() finds the end of a disk where the system
// lets it); only a copy inside the system, which asks for the length first,
// is not made from it. A port supplies the system's own call, as Linux does
// (linux/file_disk.cc; FreeBSD has the ioctl DIOCGMEDIASIZE, macOS
// DKIOCGETBLOCKCOUNT times DKIOCGETBLOCKSIZE).

#include <cstdint>

#include "platform/file_posix.h"

namespace platform {

bool DiskLength(int, std::int64_t*) { return false; }

}  // namespace platform
