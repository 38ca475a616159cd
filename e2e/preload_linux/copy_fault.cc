// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to make its copies inside the kernel
// (copy_file_range, sendfile), and the reads and writes of its files, fail
// as a real system makes them fail. SNIPWELL_E2E_COPY_FAULT holds one fault
// or several, joined by plus signs ("nocopy+enospc"; not by commas, at which
// qemu-user splits the settings that it passes on to the program):
//
//   fault          what goes wrong
//   -------------  -----------------------------------------------------------
//   exdev, einval, copy_file_range refuses every copy with that error, as
//   eopnotsupp,    it does for two file systems (EXDEV), a disk (EINVAL), a
//   enosys, eperm, file system without it (EOPNOTSUPP), an old kernel or a
//   etxtbsy,       seccomp filter (ENOSYS, EPERM), a swap file (ETXTBSY) or
//   espipe         a pipe (ESPIPE); sendfile works
//   both-ERROR     both calls refuse every copy with ERROR, one of the above
//   nocopy         both calls refuse with ENOSYS (both-enosys)
//   zero           copy_file_range copies nothing and says so (0), as before
//                  Linux 5.19 for a file of /proc; sendfile works
//   zero-first     copy_file_range answers its first call with 0, as some
//                  file systems do at a file's start, and works after that
//   refuse-after   both calls copy SNIPWELL_E2E_COPY_AFTER bytes, then refuse
//                  every copy with EINVAL, as when the source's file moved to
//                  a file system without them midway
//   enospc         the disk is full after SNIPWELL_E2E_COPY_AFTER bytes:
//                  copies and writes of files (descriptors above 2) fail
//                  with ENOSPC from there on
//   eio-source     the source has a bad block at the offset
//                  SNIPWELL_E2E_COPY_AFTER: a copy, read or pread of the
//                  source that reaches it fails with EIO, one that reaches
//                  only up to it succeeds. The source is the file that
//                  SNIPWELL_E2E_BAD_FILE names, or unless set any file
//                  with bytes that the program opened for reading only
//   eio-output     the copy fails with EIO after that many bytes, but the
//                  source reads well: the output's disk failed
//
// Each call that would cross the failing offset moves only the bytes up to
// it, as a kernel does that stops at a failure after some progress; the next
// one fails. When SNIPWELL_E2E_COPY_MOVED and SNIPWELL_E2E_COPY_MOVED_ONTO
// are set, the file of the first name is renamed onto the second name just
// before the first call fails, as another process might put a file of its
// own under the output's name at that moment. Every other call passes
// unchanged.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "next_function.h"

namespace {

using CopyFunction = ssize_t (*)(int, off_t*, int, off_t*, size_t,
                                 unsigned int);
using SendFunction = ssize_t (*)(int, int, off_t*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);

// The bytes that the copies and the writes of files have moved so far, and
// how many calls of copy_file_range came.
size_t Moved = 0;
int RangeCopies = 0;

// The errors that a fault of one call may name.
struct NamedError {
  const char* Name;
  int Error;
};
constexpr NamedError kRefusals[] = {
    {"exdev", EXDEV},   {"einval", EINVAL}, {"eopnotsupp", EOPNOTSUPP},
    {"enosys", ENOSYS}, {"eperm", EPERM},   {"etxtbsy", ETXTBSY},
    {"espipe", ESPIPE}};

// True when the fault is one of those set.
bool FaultIs(const char* fault) {
  const char* set = getenv("SNIPWELL_E2E_COPY_FAULT");
  const size_t length = strlen(fault);
  for (const char* at = set; at != nullptr && *at != '\0';) {
    const char* end = strchr(at, '+');
    const size_t size = end == nullptr ? strlen(at) : size_t(end - at);
    if (size == length && strncmp(at, fault, length) == 0) return true;
    at = end == nullptr ? nullptr : end + 1;
  }
  return false;
}

// The error with which copy_file_range alone (`prefix` "") or both calls
// ("both-") refuse every copy; 0 when none.
int Refusal(const char* prefix) {
  char name[32];
  for (const NamedError& refusal : kRefusals) {
    snprintf(name, sizeof name, "%s%s", prefix, refusal.Name);
    if (FaultIs(name)) return refusal.Error;
  }
  return 0;
}

size_t FailingOffset() {
  const char* after = getenv("SNIPWELL_E2E_COPY_AFTER");
  return after == nullptr ? 0 : strtoul(after, nullptr, 10);
}

// Renames the file to move onto its new name, once, before a call fails.
void MoveOntoName() {
  static bool moved = false;
  const char* from = getenv("SNIPWELL_E2E_COPY_MOVED");
  const char* onto = getenv("SNIPWELL_E2E_COPY_MOVED_ONTO");
  if (moved || from == nullptr || onto == nullptr) return;
  moved = true;
  rename(from, onto);
}

// Fails the call with `error` (not 0): -1 with errno set.
ssize_t Failed(int error) {
  MoveOntoName();
  errno = error;
  return -1;
}

// True when the descriptor is on the source with the bad block: the file of
// SNIPWELL_E2E_BAD_FILE, or a regular file opened for reading only.
bool IsBadSource(int descriptor) {
  if (descriptor <= 2 || !FaultIs("eio-source")) return false;
  struct stat opened;
  if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    return false;
  }
  const char* named = getenv("SNIPWELL_E2E_BAD_FILE");
  if (named == nullptr) {
    return opened.st_size > 0 &&
           (fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_RDONLY;
  }
  struct stat bad;
  return stat(named, &bad) == 0 && bad.st_dev == opened.st_dev &&
         bad.st_ino == opened.st_ino;
}

// The error with which a read of the source from `offset` fails at once, or
// 0 when it goes ahead with `count` cut to the bytes before the bad block.
int SourceFault(int source, off_t offset, size_t* count) {
  if (!IsBadSource(source)) return 0;
  const off_t bad = static_cast<off_t>(FailingOffset());
  if (offset >= bad) return EIO;
  if (static_cast<off_t>(*count) > bad - offset) {
    *count = static_cast<size_t>(bad - offset);
  }
  return 0;
}

// The offset of a copy's source: the one given, or the file's position.
off_t SourceOffset(int source, const off_t* offset) {
  return offset != nullptr ? *offset : lseek(source, 0, SEEK_CUR);
}

// The error with which a transfer of `count` bytes fails at once after
// `moved` bytes, for a fault that counts the bytes moved (`fault`, with the
// error `error`), or 0 when it goes ahead with `count` cut to the bytes
// before the failure.
int CountedFault(const char* fault, int error, size_t* count) {
  if (!FaultIs(fault)) return 0;
  const size_t failing = FailingOffset();
  if (Moved >= failing) return error;
  if (*count > failing - Moved) *count = failing - Moved;
  return 0;
}

// The error with which a copy fails at once, or 0 when it goes ahead with
// `count` cut to the bytes before a failure.
int CopyFault(bool copy_file_range, int source, const off_t* offset,
              size_t* count) {
  if (int error = Refusal("both-")) return error;
  if (FaultIs("nocopy")) return ENOSYS;
  if (copy_file_range) {
    if (int error = Refusal("")) return error;
  }
  if (int error = CountedFault("refuse-after", EINVAL, count)) return error;
  if (int error = CountedFault("enospc", ENOSPC, count)) return error;
  if (int error = CountedFault("eio-output", EIO, count)) return error;
  return SourceFault(source, SourceOffset(source, offset), count);
}

ssize_t Counted(ssize_t result) {
  if (result > 0) Moved += static_cast<size_t>(result);
  return result;
}

}  // namespace

extern "C" ssize_t copy_file_range(int source, off_t* source_offset, int output,
                                   off_t* output_offset, size_t count,
                                   unsigned int flags) {
  ++RangeCopies;
  if (FaultIs("zero") || (FaultIs("zero-first") && RangeCopies == 1)) {
    return 0;
  }
  if (int error = CopyFault(true, source, source_offset, &count)) {
    return Failed(error);
  }
  return Counted(NextFunction<CopyFunction>("copy_file_range")(
      source, source_offset, output, output_offset, count, flags));
}

// The files' offsets are 64-bit, so the C library's own functions are
// sendfile64 and pread64, which 64-bit systems have as other names of
// sendfile and pread; the definitions below get those names from the
// declarations of the C library's headers.
extern "C" ssize_t sendfile(int output, int source, off_t* offset,
                            size_t count) {
  if (int error = CopyFault(false, source, offset, &count)) {
    return Failed(error);
  }
  return Counted(
      NextFunction<SendFunction>("sendfile64")(output, source, offset, count));
}

extern "C" ssize_t pread(int descriptor, void* data, size_t count,
                         off_t offset) {
  if (int error = SourceFault(descriptor, offset, &count)) {
    return Failed(error);
  }
  return NextFunction<PreadFunction>("pread64")(descriptor, data, count,
                                                offset);
}

extern "C" ssize_t read(int descriptor, void* data, size_t count) {
  if (IsBadSource(descriptor)) {
    off_t position = lseek(descriptor, 0, SEEK_CUR);
    if (int error = SourceFault(descriptor, position, &count)) {
      return Failed(error);
    }
  }
  return NextFunction<ReadFunction>("read")(descriptor, data, count);
}

extern "C" ssize_t write(int descriptor, const void* data, size_t count) {
  if (descriptor > 2) {
    if (int error = CountedFault("enospc", ENOSPC, &count)) {
      return Failed(error);
    }
    return Counted(
        NextFunction<WriteFunction>("write")(descriptor, data, count));
  }
  return NextFunction<WriteFunction>("write")(descriptor, data, count);
}
