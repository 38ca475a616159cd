// Files on POSIX. What POSIX has no call for, the exclusion of file.h and
// the length of a disk, each system supplies (file_posix.h): on Linux a write
// lease, which another process's open must wait for, so that nobody reads or
// changes the file under us; on a POSIX system without leases none at all.

#include "platform/file_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/file_type_posix.h"
#include "platform/retry_posix.h"

namespace platform {

namespace {

// The output that CreateExclusiveForWriting made anew, until it is closed:
// only such a file is removed when it is discarded.
int CreatedDescriptor = -1;

// Closes a descriptor that the caller is not given after all; closing it
// also ends its exclusion.
void Discard(int descriptor) {
  ForgetExclusion(descriptor);
  close(descriptor);
}

int OpenDescriptor(const std::string& name, int flags) {
  return RetryInterrupted(
      [&] { return open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666); });
}

// The name is looked at before it is opened: opening a FIFO, even only for
// reading and without waiting, lets a writer that waits in its own open go
// on. A name that cannot be looked at is left to the open to refuse.
bool NamesRefusedSource(const std::string& name) {
  struct stat status;
  return stat(name.c_str(), &status) == 0 && RefusedAsSource(status);
}

// An open file that cannot be looked at is taken for a refused one.
bool RefusedOrUnseenSource(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) != 0 || RefusedAsSource(status);
}

// True when the name, followed through symbolic links or not, is the entry
// of the open file whose status is `opened`: the same inode of the same
// device.
bool NameIsFile(const std::string& name, const struct stat& opened,
                bool follow_links) {
  struct stat named;
  int found =
      follow_links ? stat(name.c_str(), &named) : lstat(name.c_str(), &named);
  return found == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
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
// `status` is the open file's.
bool EmptyRegularFile(int descriptor, const struct stat& status) {
  if (!S_ISREG(status.st_mode) || status.st_size == 0) return true;
  return ftruncate(descriptor, 0) == 0;
}

// Opens the output for writing, and tells in `created` whether this open made
// the file. O_EXCL makes the first open fail on any existing name, a symbolic
// link included; the second one opens what is there, and still creates the
// file when the name has just gone or is a link that leads nowhere (such a
// file does not count as created: it may be another process's).
int OpenOutput(const std::string& name, bool* created) {
  const int flags = O_WRONLY | O_CREAT | O_NONBLOCK;
  int descriptor = OpenDescriptor(name, flags | O_EXCL);
  *created = descriptor >= 0;
  if (descriptor >= 0 || errno != EEXIST) return descriptor;
  return OpenDescriptor(name, flags);
}

// Readies the open output for the part: the exclusion, no block device,
// waits for room, and no old content. The file is looked at once, under the
// exclusion, so that no other process can change the size that the emptying
// goes by; an output that cannot be looked at is refused. Asking for the
// exclusion changes nothing of a block device (Linux refuses a lease on one,
// with EINVAL), so a device is still refused before anything of it has
// changed.
bool PrepareOutput(int descriptor) {
  if (!ExcludeOthers(descriptor)) return false;
  struct stat status;
  return fstat(descriptor, &status) == 0 && !RefusedAsOutput(status) &&
         MakeBlocking(descriptor) && EmptyRegularFile(descriptor, status);
}

// Removes the file that the refused open created, if its name is still its
// own: a name that another process has given to a file of its own since is
// left alone.
void RemoveCreatedFile(const std::string& name, int descriptor) {
  struct stat opened;
  if (fstat(descriptor, &opened) == 0 && NameIsFile(name, opened, false)) {
    unlink(name.c_str());
  }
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
  if (!IsUsableFileName(name) || NamesRefusedSource(name)) return false;
  int descriptor = OpenDescriptor(name, O_RDONLY | O_NONBLOCK);
  if (descriptor < 0) return false;
  if (RefusedOrUnseenSource(descriptor) || !ExcludeOthers(descriptor)) {
    Discard(descriptor);
    return false;
  }
  *file = descriptor;
  return true;
}

// Never opened for reading: the program would be a reader of its own FIFO.
// O_NONBLOCK makes the open fail at once where it would wait: for a FIFO
// without a reader (ENXIO), and on Linux for a file on which another process
// holds a lease (EWOULDBLOCK, instead of waiting up to lease-break-time for
// it). The file is opened without O_TRUNC and emptied only once the exclusion
// holds, so that a refused file keeps its content; one that this open created
// is removed again, so that a refusal leaves nothing behind.
bool CreateExclusiveForWriting(const std::string& name, FileHandle* file) {
  if (!IsUsableFileName(name)) return false;
  bool created = false;
  int descriptor = OpenOutput(name, &created);
  if (descriptor < 0) return false;
  if (!PrepareOutput(descriptor)) {
    if (created) RemoveCreatedFile(name, descriptor);
    Discard(descriptor);
    return false;
  }
  if (created) CreatedDescriptor = descriptor;
  *file = descriptor;
  return true;
}

void DiscardNewFile(const std::string& name, FileHandle file) {
  int descriptor = static_cast<int>(file);
  if (descriptor == CreatedDescriptor) RemoveCreatedFile(name, descriptor);
  CloseFile(file);
}

// A disk's status gives a length of 0: the system tells it (DiskLength).
bool FileLength(FileHandle file, std::int64_t* length) {
  int descriptor = static_cast<int>(file);
  struct stat status;
  if (fstat(descriptor, &status) != 0) return false;
  if (S_ISREG(status.st_mode)) {
    *length = status.st_size;
    return true;
  }
  return S_ISBLK(status.st_mode) && DiskLength(descriptor, length);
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

bool ExclusionHeld(FileHandle file) {
  return ExclusionStillHeld(static_cast<int>(file));
}

// The exclusion does not keep others from removing the file's name, from
// linking it elsewhere, or from renaming it or its folder. The name, followed
// through symbolic links as the open followed it, must still lead to the file
// that was written. A device or a FIFO needs only a link count above 0:
// /dev/tty, for one, opens the terminal of the process, whose own name is
// another.
bool FileHasName(const std::string& name, FileHandle file) {
  int descriptor = static_cast<int>(file);
  struct stat status;
  if (fstat(descriptor, &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) return status.st_nlink > 0;
  return NameIsFile(name, status, true);
}

// close() is not repeated after EINTR: on Linux the descriptor is gone then.
bool CloseFile(FileHandle file) {
  int descriptor = static_cast<int>(file);
  ForgetExclusion(descriptor);
  if (descriptor == CreatedDescriptor) CreatedDescriptor = -1;
  return close(descriptor) == 0 || errno == EINTR;
}

}  // namespace platform
