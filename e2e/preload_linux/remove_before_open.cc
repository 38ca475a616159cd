// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to make a file vanish between the
// program's test that it exists and its open. The environment variable
// SNIPWELL_E2E_REMOVE_BEFORE_OPEN names the file exactly as the program spells
// it. Every open of that name, through open, open64, openat or openat64, first
// unlinks it and then calls the C library's own function, which finds the file
// gone. When SNIPWELL_E2E_FIFO_BEFORE_OPEN is set as well, a FIFO takes the
// file's name before that call, so that the program opens a FIFO where it found
// a file. Every other open passes unchanged.

// The C library has both open and open64. With 64-bit file offsets asked
// for, its headers would declare open as another name of open64, and with
// fortified sources as an inline function; this file defines each of them
// under its own name, so that a program built either way (open64 is what a
// 32-bit program with 64-bit offsets calls) meets it. 64-bit times need
// 64-bit offsets, so they go too; nothing here uses a time.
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

// The mode follows the flags only when they may create a file.
bool HasMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Takes the mode argument, if the flags say that there is one.
mode_t ModeArgument(int flags, va_list arguments) {
  return HasMode(flags) ? va_arg(arguments, mode_t) : 0;
}

int Open(const char* name, const char* path, int flags, mode_t mode) {
  RemoveIfNamed(path);
  return NextFunction<OpenFunction>(name)(path, flags, mode);
}

int OpenAt(const char* name, int directory, const char* path, int flags,
           mode_t mode) {
  RemoveIfNamed(path);
  return NextFunction<OpenAtFunction>(name)(directory, path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return Open("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return Open("open64", path, flags, mode);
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
