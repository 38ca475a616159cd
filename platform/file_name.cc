// The test of a file name, the same on every platform.

#include "platform/file_name.h"

namespace platform {

bool IsUsableFileName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

}  // namespace platform
