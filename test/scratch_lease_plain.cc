// Whether the platform tests can hold a file without sharing, on a POSIX
// system that has nothing beyond POSIX: never, as its file layer keeps no
// other process out (platform/file_lease_plain.cc).

#include <string>

#include "test/scratch.h"

namespace scratch {

// Nothing tells the holder of a file of another opener.
void IgnoreExclusionBreaks() {}

std::string NoExclusionReason(const std::string&) {
  return "a POSIX system without leases keeps no other process out of a "
         "file (platform/file_lease_plain.cc)";
}

}  // namespace scratch
