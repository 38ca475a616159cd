// Whether the platform tests can hold a file without sharing, on a POSIX
// system that has nothing beyond POSIX: never, as its file layer keeps no
// other process out (platform/file_lease_posix.cc).

#include <string>

#include "test/scratch.h"

namespace scratch {

std::string NoExclusionReason(const std::string&) {
  return "a POSIX system without leases keeps no other process out of a "
         "file (platform/file_lease_posix.cc)";
}

}  // namespace scratch
