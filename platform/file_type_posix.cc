// The kinds of file that the POSIX file layer refuses, by the status alone.

#include "platform/file_type_posix.h"

namespace platform {

bool RefusedAsSource(const struct stat& status) {
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

bool RefusedAsOutput(const struct stat& status) {
  return S_ISBLK(status.st_mode);
}

}  // namespace platform
