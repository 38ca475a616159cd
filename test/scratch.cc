// The scratch helpers that are the same on every system: they are built on
// the other helpers of test/scratch.h alone.

#include "test/scratch.h"

#include <limits>
#include <string>

namespace scratch {

// The open does not wait for an exclusion that the layer may still hold: the
// file then reads as empty.
std::string ReadWholeFile(const std::string& name) {
  Stream file = OpenShared(name, Access::kRead);
  if (file == kNoStream) return std::string();
  std::string content = ReadUpTo(file, std::numeric_limits<std::size_t>::max());
  CloseStream(file);
  return content;
}

bool OpensElsewhere(const std::string& name, Access access) {
  Stream other = OpenShared(name, access);
  if (other == kNoStream) return false;
  CloseStream(other);
  return true;
}

}  // namespace scratch
