// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to make its read or its write of a file
// slow, as on a slow disk or a network file system, so that a test can act
// while the program holds the file open. A copy inside the kernel
// (copy_file_range, sendfile) both reads its source and writes its output, and
// is slowed as either.
//
//   SNIPWELL_E2E_SLOW_CALL    "read" or "write": the call that is slowed
//   SNIPWELL_E2E_SLOW_MS      how long each such call waits before it runs
//   SNIPWELL_E2E_SLOW_MARKER  a file that is created as the wait begins, so
//                             that the test knows when to act; it holds the
//                             process ID of the program in decimal, so that
//                             the test can send it a signal
//   SNIPWELL_E2E_SLOW_FILE    when set, only the calls on this file are
//                             slowed (a copy between two other files, such
//                             as one that the program makes of a part
//                             before it asks a question, is not)
//
// Only calls on descriptors above 2 are slowed, and none on a file of /proc:
// the program's console and the settings that it reads from the kernel stay
// as fast as ever. Every other call passes unchanged.

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include "next_function.h"

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CopyFunction = ssize_t (*)(int, off_t*, int, off_t*, size_t,
                                 unsigned int);
using SendFunction = ssize_t (*)(int, int, off_t*, size_t);

// Writes the process ID into the marker, by the C library's own write(),
// which is not slowed.
void WriteProcessId(int marker) {
  char digits[24];
  int length =
      snprintf(digits, sizeof digits, "%ld", static_cast<long>(getpid()));
  if (length > 0) {
    NextFunction<WriteFunction>("write")(marker, digits,
                                         static_cast<size_t>(length));
  }
}

// Whether the descriptor is open on a file of /proc.
bool InProc(int descriptor) {
  struct statfs status;
  return fstatfs(descriptor, &status) == 0 && status.f_type == PROC_SUPER_MAGIC;
}

// Whether the descriptor is open on the file that SNIPWELL_E2E_SLOW_FILE
// names, or that setting is not made.
bool IsSlowedFile(int descriptor) {
  const char* name = getenv("SNIPWELL_E2E_SLOW_FILE");
  if (name == nullptr) return true;
  struct stat named;
  struct stat opened;
  return stat(name, &named) == 0 && fstat(descriptor, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Creates the marker, then waits, when `call` is the call to slow.
void SlowDown(const char* call, int descriptor) {
  const char* slowed = getenv("SNIPWELL_E2E_SLOW_CALL");
  const char* delay = getenv("SNIPWELL_E2E_SLOW_MS");
  if (descriptor <= 2 || slowed == nullptr || delay == nullptr ||
      strcmp(slowed, call) != 0 || InProc(descriptor) ||
      !IsSlowedFile(descriptor)) {
    return;
  }
  const char* marker = getenv("SNIPWELL_E2E_SLOW_MARKER");
  if (marker != nullptr) {
    int made = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0) {
      WriteProcessId(made);
      close(made);
    }
  }
  long milliseconds = strtol(delay, nullptr, 10);
  timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* data, size_t count) {
  SlowDown("read", descriptor);
  return NextFunction<ReadFunction>("read")(descriptor, data, count);
}

extern "C" ssize_t write(int descriptor, const void* data, size_t count) {
  SlowDown("write", descriptor);
  return NextFunction<WriteFunction>("write")(descriptor, data, count);
}

extern "C" ssize_t copy_file_range(int source, off_t* source_offset, int output,
                                   off_t* output_offset, size_t count,
                                   unsigned int flags) {
  SlowDown("read", source);
  SlowDown("write", output);
  return NextFunction<CopyFunction>("copy_file_range")(
      source, source_offset, output, output_offset, count, flags);
}

// The files' offsets are 64-bit, so the C library's own function is
// sendfile64, which 64-bit systems have as another name of sendfile.
extern "C" ssize_t sendfile(int output, int source, off_t* offset,
                            size_t count) {
  SlowDown("read", source);
  SlowDown("write", output);
  return NextFunction<SendFunction>("sendfile64")(output, source, offset,
                                                  count);
}
