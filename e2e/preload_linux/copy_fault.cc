// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to make its copies inside the kernel
// (copy_file_range, sendfile) fail as a real system makes them fail:
//
//   SNIPWELL_E2E_COPY_FAULT   what goes wrong:
//     exdev, enosys           copy_file_range refuses every copy with EXDEV
//                             (two file systems) or ENOSYS (an old kernel, a
//                             seccomp filter); sendfile works
//     nocopy                  both calls refuse with ENOSYS
//     enospc                  the disk is full after SNIPWELL_E2E_COPY_AFTER
//                             bytes
//     eio-source              the source has a bad block at that offset: the
//                             copy fails with EIO there, and so does every
//                             pread of the source after that
//     eio-output              the copy fails with EIO after that many bytes,
//                             but the source reads well: the output's disk
//                             failed
//
// Each call that would cross the offset moves only the bytes up to it, as a
// kernel does that stops at a failure after some progress; the next one
// fails. Every other call passes unchanged.

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <unistd.h>

#include "next_function.h"

namespace {

using CopyFunction = ssize_t (*)(int, off_t*, int, off_t*, size_t,
                                 unsigned int);
using SendFunction = ssize_t (*)(int, int, off_t*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);

// The bytes that the copies have moved so far, and the source whose reads
// fail once the bad block was reached.
size_t Moved = 0;
int BadSource = -1;

bool FaultIs(const char* fault) {
  const char* set = getenv("SNIPWELL_E2E_COPY_FAULT");
  return set != nullptr && strcmp(set, fault) == 0;
}

size_t FailingOffset() {
  const char* after = getenv("SNIPWELL_E2E_COPY_AFTER");
  return after == nullptr ? 0 : strtoul(after, nullptr, 10);
}

// The error with which the call fails at once, or 0 when it goes ahead with
// `count` cut to the bytes before a failure.
int Fault(bool copy_file_range, int source, size_t* count) {
  if (copy_file_range && (FaultIs("exdev") || FaultIs("enosys"))) {
    return FaultIs("exdev") ? EXDEV : ENOSYS;
  }
  if (FaultIs("nocopy")) return ENOSYS;
  bool full = FaultIs("enospc");
  if (!full && !FaultIs("eio-source") && !FaultIs("eio-output")) return 0;
  size_t failing = FailingOffset();
  if (Moved < failing) {
    if (*count > failing - Moved) *count = failing - Moved;
    return 0;
  }
  if (FaultIs("eio-source")) BadSource = source;
  return full ? ENOSPC : EIO;
}

ssize_t Counted(ssize_t result) {
  if (result > 0) Moved += static_cast<size_t>(result);
  return result;
}

}  // namespace

extern "C" ssize_t copy_file_range(int source, off_t* source_offset, int output,
                                   off_t* output_offset, size_t count,
                                   unsigned int flags) {
  if (int error = Fault(true, source, &count)) {
    errno = error;
    return -1;
  }
  return Counted(NextFunction<CopyFunction>("copy_file_range")(
      source, source_offset, output, output_offset, count, flags));
}

// The files' offsets are 64-bit, so the C library's own functions are
// sendfile64 and pread64, which 64-bit systems have as other names of
// sendfile and pread.
extern "C" ssize_t sendfile(int output, int source, off_t* offset,
                            size_t count) {
  if (int error = Fault(false, source, &count)) {
    errno = error;
    return -1;
  }
  return Counted(
      NextFunction<SendFunction>("sendfile64")(output, source, offset, count));
}

extern "C" ssize_t pread(int descriptor, void* data, size_t count,
                         off_t offset) {
  if (descriptor == BadSource) {
    errno = EIO;
    return -1;
  }
  return NextFunction<PreadFunction>("pread64")(descriptor, data, count,
                                                offset);
}
