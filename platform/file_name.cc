// The tests of a file name, the same on every platform.

#include "platform/file_name.h"

namespace platform {

namespace {

bool IsAsciiLetter(char character) {
  return (character >= 'A' && character <= 'Z') ||
         (character >= 'a' && character <= 'z');
}

// The length of the drive that the name begins with: "C:" (2), or "C:" after
// the prefix "\\?\" or "\\.\" of a name that skips the system's
// conversion (6); 0 when it begins with none.
std::size_t DriveLength(const std::string& name) {
  std::size_t prefix = 0;
  if (name.compare(0, 4, "\\\\?\\") == 0 ||
      name.compare(0, 4, "\\\\.\\") == 0) {
    prefix = 4;
  }
  if (name.size() >= prefix + 2 && IsAsciiLetter(name[prefix]) &&
      name[prefix + 1] == ':') {
    return prefix + 2;
  }
  return 0;
}

}  // namespace

bool IsUsableFileName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

std::size_t StreamSuffixStart(const std::string& name) {
  std::size_t separator = name.find_last_of("\\/");
  std::size_t last_part = separator == std::string::npos ? 0 : separator + 1;
  std::size_t drive = DriveLength(name);
  return name.find(':', last_part > drive ? last_part : drive);
}

}  // namespace platform
