// The leases of the platform tests on Linux: the signals of a lease break,
// readied as the program readies them at its start, and whether a file of
// the scratch folder can be held without sharing: whether its file system
// grants a write lease.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/file_posix.h"
#include "test/scratch.h"

namespace scratch {

void IgnoreExclusionBreaks() { platform::PrepareExclusion(); }

// Asks for a write lease on a file of the folder that nobody else has open.
std::string NoExclusionReason(const std::string& folder) {
  std::string probe = folder + "lease-probe";
  WriteWholeFile(probe, "");
  int file = open(probe.c_str(), O_RDONLY | O_CLOEXEC);
  std::string reason;
  if (file < 0 || fcntl(file, F_SETLEASE, F_WRLCK) != 0) {
    reason = std::string("no lease on the file system of ") + folder + ": " +
             std::strerror(errno);
  }
  if (file >= 0) close(file);
  EXPECT_EQ(unlink(probe.c_str()), 0);
  return reason;
}

}  // namespace scratch
