// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to make a file vanish between the
// program's test that it exists and its open. The environment variable
// SNIPWELL_E2E_REMOVE_BEFORE_OPEN names the file exactly as the program spells
// it. Every open of that name, through open, open64, openat or openat64, first
// unlinks it and then calls the C library's own function, which finds the file
// gone. When SNIPWELL_E2E_FIFO_BEFORE_OPEN is set as well, a FIFO takes the
// file's name before that call, so that the program opens a FIFO where it found
// a file. Every other open passes unchanged.

// The C library has both open and open64, openat and openat64; this file
// defines each of them under its own name (open_functions.h). 64-bit times
// need 64-bit offsets, so they go too; nothing here uses a time.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#undef _FORTIFY_SOURCE

#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "next_function.h"
#include "open_functions.h"

namespace {

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

void RemoveIfNamed(const char* path) {
  const char* doomed = getenv("SNIPWELL_E2E_REMOVE_BEFORE_OPEN");
  if (doomed == nullptr || path == nullptr || strcmp(path, doomed) != 0) {
    return;
  }
  unlink(path);
  if (getenv("SNIPWELL_E2E_FIFO_BEFORE_OPEN") != nullptr) mkfifo(path, 0644);
}

int OpenAt(const char* name, int directory, const char* path, int flags,
           mode_t mode) {
  RemoveIfNamed(path);
  return NextFunction<OpenAtFunction>(name)(directory, path, flags, mode);
}

}  // namespace

int StandInOpen(const char* name, const char* path, int flags, mode_t mode) {
  RemoveIfNamed(path);
  return NextFunction<OpenFunction>(name)(path, flags, mode);
}

extern "C" int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenAt("openat", directory, path, flags, mode);
}

extern "C" int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenAt("openat64", directory, path, flags, mode);
}
