// The C library's open and open64, as every preload library that stands in
// front of them defines them: each takes the mode argument when the flags
// say that there is one, and hands the call to the library's own
// StandInOpen, with the name of the C library's function that it stands in
// for, to pass the call on to (NextFunction). A library includes this file
// in the one file that defines StandInOpen.
//
// With 64-bit file offsets asked for, the C library's headers would declare
// open as another name of open64, and with fortified sources as an inline
// function; a file that includes this one takes _FILE_OFFSET_BITS,
// _TIME_BITS and _FORTIFY_SOURCE away before any header, so that each is
// defined under its own name, and a program built either way (open64 is
// what a 32-bit program with 64-bit offsets calls) meets it.

#ifndef SNIPWELL_E2E_PRELOAD_OPEN_FUNCTIONS_H_
#define SNIPWELL_E2E_PRELOAD_OPEN_FUNCTIONS_H_

#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

// True when the flags ask for an unnamed file (O_TMPFILE holds O_DIRECTORY
// as well).
inline bool IsUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The mode follows the flags only when they may create a file.
inline mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || IsUnnamed(flags) ? va_arg(arguments, mode_t)
                                                    : 0;
}

// The library's own open, for the C library's function `name`.
int StandInOpen(const char* name, const char* path, int flags, mode_t mode);

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return StandInOpen("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return StandInOpen("open64", path, flags, mode);
}

#endif  // SNIPWELL_E2E_PRELOAD_OPEN_FUNCTIONS_H_
