// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to take unnamed files (O_TMPFILE)
// away from it, as a file system, a kernel or a container without them does,
// so that the program creates a new output under its name instead:
//
//   SNIPWELL_E2E_UNNAMED_FAULT   what goes wrong:
//     eopnotsupp                 every open with O_TMPFILE fails with
//                                EOPNOTSUPP, as on NFS, SMB or FAT
//     eisdir                     ... with EISDIR, as on a kernel before 3.11
//     einval                     ... with EINVAL
//     enospc                     ... with ENOSPC, as in a folder whose disk
//                                is full: a named file would fail there too
//     noproc                     opens below /proc/self/fd/ fail with ENOENT,
//                                as where no /proc is mounted
//
// Every other open passes unchanged.

// The C library has both open and open64; this file defines each of them
// under its own name (open_functions.h). 64-bit times need 64-bit offsets,
// so they go too; nothing here uses a time.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#undef _FORTIFY_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "next_function.h"
#include "open_functions.h"

namespace {

using OpenFunction = int (*)(const char*, int, ...);

struct Fault {
  const char* Name;
  int Error;
};

constexpr Fault kUnnamedFaults[] = {{"eopnotsupp", EOPNOTSUPP},
                                    {"eisdir", EISDIR},
                                    {"einval", EINVAL},
                                    {"enospc", ENOSPC}};

bool FaultIs(const char* fault) {
  const char* set = getenv("SNIPWELL_E2E_UNNAMED_FAULT");
  return set != nullptr && strcmp(set, fault) == 0;
}

// The error with which the open fails at once, or 0 when it goes ahead.
int OpenFault(const char* path, int flags) {
  if (IsUnnamed(flags)) {
    for (const Fault& fault : kUnnamedFaults) {
      if (FaultIs(fault.Name)) return fault.Error;
    }
  }
  const char kProcessEntries[] = "/proc/self/fd/";
  if (FaultIs("noproc") && path != nullptr &&
      strncmp(path, kProcessEntries, sizeof kProcessEntries - 1) == 0) {
    return ENOENT;
  }
  return 0;
}

}  // namespace

int StandInOpen(const char* name, const char* path, int flags, mode_t mode) {
  if (int error = OpenFault(path, flags)) {
    errno = error;
    return -1;
  }
  return NextFunction<OpenFunction>(name)(path, flags, mode);
}
