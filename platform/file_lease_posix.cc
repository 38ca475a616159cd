// The exclusion of files on a POSIX system that has nothing beyond POSIX: none.
// POSIX has no call that keeps other processes out of a file (its record
// locks are advisory: they keep out only the programs that ask for them), so
// every file is used without exclusion, as on Linux a file on a network share
// is, and another program may read or change it meanwhile. A port to a
// system with a lock that every open must respect supplies its own file.

#include "platform/file_posix.h"

namespace platform {

bool ExcludeOthers(int) { return true; }

bool ExclusionStillHeld(int) { return true; }

void ForgetExclusion(int) {}

}  // namespace platform
