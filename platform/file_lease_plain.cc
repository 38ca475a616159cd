// The exclusion of files where the system has none to give: the plain form
// of a POSIX system without one (file_posix.h). POSIX has no call that keeps
// other processes out of a file (its record locks are advisory: they keep
// out only the programs that ask for them), so every file is used without
// exclusion, as on Linux a file on a network share is, and another program
// may read or change it meanwhile. A port to a system with a lock that every
// open must respect supplies its own file, as Linux does
// (linux/file_lease.cc).

#include "platform/file.h"
#include "platform/file_posix.h"

namespace platform {

// Nothing tells the holder of a file of another opener.
void PrepareExclusion() {}

bool ExcludeOthers(int) { return true; }

// No exclusion was taken, so none can be lost.
bool ExclusionHeld(FileHandle) { return true; }

void ForgetExclusion(int) {}

}  // namespace platform
