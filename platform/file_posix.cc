// Files on POSIX. The exclusion of file.h comes from a write lease: the
// kernel grants it only while no other process has the file open, and while
// it is held another open must wait for it (and is refused outright when
// non-blocking), so nobody reads or changes the file under us.
//
// A lease is granted only on a file of the process's own user (any file for
// root) on a file system that has leases. Any other file is used without one,
// as a device is. And the kernel takes a lease back lease-break-time seconds
// (45 by default) after another process first tried to open the file, so
// whether it still holds is asked again before the file is closed.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/retry_posix.h"

namespace platform {

namespace {

// The descriptors that hold a lease. The program has one file open at a
// time, so a few slots are plenty; with none free, the open is refused
// rather than used with a lease that nobody would check.
constexpr int kLeaseSlots = 4;
int LeasedDescriptors[kLeaseSlots] = {-1, -1, -1, -1};

bool RememberLease(int descriptor) {
  for (int& slot : LeasedDescriptors) {
    if (slot >= 0) continue;
    slot = descriptor;
    return true;
  }
  return false;
}

bool HoldsLease(int descriptor) {
  for (int slot : LeasedDescriptors) {
    if (slot == descriptor) return true;
  }
  return false;
}

void ForgetLease(int descriptor) {
  for (int& slot : LeasedDescriptors) {
    if (slot == descriptor) slot = -1;
  }
}

// Takes the write lease. EAGAIN means that another process has the file open.
// A lease cannot be had for files of another owner (EACCES), on file systems
// without leases and on devices (EINVAL): those are used without it.
bool TakeLease(int descriptor) {
  if (fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0) {
    return RememberLease(descriptor);
  }
  return errno != EAGAIN && errno != EWOULDBLOCK;
}

// Closes a descriptor that the caller is not given after all; closing it
// also ends its lease.
void Discard(int descriptor) {
  ForgetLease(descriptor);
  close(descriptor);
}

int OpenDescriptor(const std::string& name, int flags) {
  return RetryInterrupted(
      [&] { return open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666); });
}

// A FIFO (a pipe, also one reached through /dev/stdin) or a socket: a stream
// that other processes share.
bool IsStream(const struct stat& status) {
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

// The name is looked at before it is opened: opening a FIFO, even only for
// reading and without waiting, lets a writer that waits in its own open go
// on. A name that cannot be looked at is left to the open to refuse.
bool NamesStream(const std::string& name) {
  struct stat status;
  return stat(name.c_str(), &status) == 0 && IsStream(status);
}

// An open file that cannot be looked at is taken for a stream.
bool IsStreamDescriptor(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) != 0 || IsStream(status);
}

// Writes to a FIFO or a device wait for room as usual once the open is done,
// and a reader that leaves then makes the write fail (EPIPE).
bool MakeBlocking(int descriptor) {
  int flags = fcntl(descriptor, F_GETFL);
  return flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Only a regular file has a length to cut; a device such as /dev/null is
// used as it is. An empty file is left alone: on ext4, cutting even an empty
// file to 0 bytes marks it to be flushed to the disk when it is closed, which
// made the close of a new output of 1 GB take a fifth of the whole run.
bool Empty(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return false;
  if (!S_ISREG(status.st_mode) || status.st_size == 0) return true;
  return ftruncate(descriptor, 0) == 0;
}

// One call of read() or write() moves at most 2147479552 bytes on Linux
// (INT_MAX rounded down to a page of 4 KiB), and fewer when a signal
// arrives, so a transfer is a loop. A request asks for at most 1 GiB, a
// power of two below that cap: the requests of a transfer then begin whole
// gibibytes apart, and each is as aligned in the part buffer and in the file
// as the first one, whatever the page size. Requests at the cap itself would
// each begin 4 KiB short of a boundary of 64 KiB or of a huge page.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// Moves up to `count` bytes with `request(offset, length)`, a read() or a
// write() of `length` bytes at `offset` in the caller's buffer, and counts
// them in `moved`. It stops early at a request that moves nothing, and fails
// at one that reports an error.
template <typename Request>
bool MoveInPieces(std::size_t count, std::size_t* moved, Request request) {
  *moved = 0;
  while (*moved < count) {
    std::size_t length = std::min(count - *moved, kLargestTransfer);
    ssize_t result = RetryInterrupted([&] { return request(*moved, length); });
    if (result < 0) return false;
    if (result == 0) break;
    *moved += static_cast<std::size_t>(result);
  }
  return true;
}

}  // namespace

// The name is tested before the open and the descriptor after it, as the name
// may have been given to a FIFO in between. O_NONBLOCK keeps a device without
// data from making the program wait; on a regular file it changes nothing.
bool OpenExclusiveForReading(const std::string& name, FileHandle* file) {
  if (!IsUsableFileName(name) || NamesStream(name)) return false;
  int descriptor = OpenDescriptor(name, O_RDONLY | O_NONBLOCK);
  if (descriptor < 0) return false;
  if (IsStreamDescriptor(descriptor) || !TakeLease(descriptor)) {
    Discard(descriptor);
    return false;
  }
  *file = descriptor;
  return true;
}

// Never opened for reading: the program would be a reader of its own FIFO.
// O_NONBLOCK makes the open fail at once where it would wait: for a FIFO
// without a reader (ENXIO), and for a file on which another process holds a
// lease (EWOULDBLOCK, instead of waiting up to lease-break-time for it). The
// file is opened without O_TRUNC and emptied only once the lease is held, so
// that a refused file keeps its content.
bool CreateExclusiveForWriting(const std::string& name, FileHandle* file) {
  if (!IsUsableFileName(name)) return false;
  int descriptor = OpenDescriptor(name, O_WRONLY | O_CREAT | O_NONBLOCK);
  if (descriptor < 0) return false;
  if (!TakeLease(descriptor) || !MakeBlocking(descriptor) ||
      !Empty(descriptor)) {
    Discard(descriptor);
    return false;
  }
  *file = descriptor;
  return true;
}

// lseek() refuses a position before the start (EINVAL), every move on a pipe
// or a terminal (ESPIPE), and a move from the end of a file of /proc, whose
// size is 0 although it has content (EINVAL). A refusal of lseek() changes
// nothing, as file.h requires.
bool MoveFilePointer(FileHandle file, std::int64_t distance, bool from_end) {
  return lseek(static_cast<int>(file), static_cast<off_t>(distance),
               from_end ? SEEK_END : SEEK_SET) >= 0;
}

// A read that delivers nothing has reached the end of the file.
bool ReadBytes(FileHandle file, char* data, std::size_t count,
               std::size_t* delivered) {
  return MoveInPieces(
      count, delivered, [&](std::size_t offset, std::size_t length) {
        return read(static_cast<int>(file), data + offset, length);
      });
}

// A write that stores nothing without an error would repeat forever; it ends
// the loop instead, short of the count, and is a failure.
bool WriteBytes(FileHandle file, const char* data, std::size_t count,
                std::size_t* written) {
  return MoveInPieces(count, written,
                      [&](std::size_t offset, std::size_t length) {
                        return write(static_cast<int>(file), data + offset,
                                     length);
                      }) &&
         *written == count;
}

// Another process's open of the file starts the break of the lease. A reader
// only has it downgraded to a read lease, which still keeps every writer out
// and changes nothing of the content. F_UNLCK means that a writer waits for
// the lease or has got in after the break time.
bool ExclusionHeld(FileHandle file) {
  int descriptor = static_cast<int>(file);
  if (!HoldsLease(descriptor)) return true;
  int lease = fcntl(descriptor, F_GETLEASE);
  return lease == F_WRLCK || lease == F_RDLCK;
}

// A lease does not keep others from removing the file's name. A device or a
// FIFO has its name in /dev or in its folder, and so a link count above 0.
bool FileHasName(FileHandle file) {
  struct stat status;
  return fstat(static_cast<int>(file), &status) == 0 && status.st_nlink > 0;
}

// close() is not repeated after EINTR: on Linux the descriptor is gone then.
bool CloseFile(FileHandle file) {
  int descriptor = static_cast<int>(file);
  ForgetLease(descriptor);
  return close(descriptor) == 0 || errno == EINTR;
}

}  // namespace platform
