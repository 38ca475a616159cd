// Files on POSIX. What POSIX has no call for, the exclusion of file.h, the
// length of a disk and unnamed files, each system supplies (file_posix.h): on
// Linux a write lease, which another process's open must wait for, so that
// nobody reads or changes the file under us, BLKGETSIZE64 and O_TMPFILE; on
// a POSIX system without them the plain forms, which do without.
//
// A new output is never seen unfinished under its name. Where the system
// has unnamed files it is built in one and named once complete; elsewhere
// it is created under its name and removed again by a signal that ends the
// process before it is complete (signal_end_posix.h):
//
//   the name at CreateNewFile   the output is          until KeepNewFile
//   --------------------------  ---------------------  ---------------------
//   free, unnamed files there   an unnamed file of     nothing under the
//                               its folder             name, whatever ends
//                                                      the process
//   free, none there            created under the      removed by SIGINT,
//                               name (O_EXCL)          SIGTERM, SIGHUP,
//                                                      SIGQUIT
//   a symbolic link             created through the    left to the signal:
//                               link, as any output    it may be another
//                                                      program's target
//   taken, or cannot be looked  refused                -
//   at (ENOTDIR, EACCES, ...)

#include "platform/file_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/file_type_posix.h"
#include "platform/retry_posix.h"
#include "platform/signal_end_posix.h"

namespace platform {

namespace {

// The output that CreateExclusiveForWriting or CreateNewFile made anew
// under its name, until it is closed: only such a file is removed when it is
// discarded. And the unnamed file of a new output, until it is closed.
int CreatedDescriptor = -1;
int UnnamedDescriptor = -1;

bool CloseDescriptor(int descriptor) {
  return close(descriptor) == 0 || errno == EINTR;
}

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
// file to 0 bytes marks it to be flushed to the disk when it is closed, so
// that the close of a large output would start writing all of it out then
// and there. `status` is the open file's.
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

// What the name of a new output is when it is about to be created. The
// name itself is looked at, not what a symbolic link leads to.
enum class NewName { kFree, kLink, kRefused };

NewName LookAtNewName(const std::string& name) {
  struct stat status;
  if (lstat(name.c_str(), &status) == 0) {
    return S_ISLNK(status.st_mode) ? NewName::kLink : NewName::kRefused;
  }
  return errno == ENOENT ? NewName::kFree : NewName::kRefused;
}

// The folder that holds the entry of `name`: "." for a bare name.
std::string FolderOf(const std::string& name) {
  std::string::size_type slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// The folder of the file that `name` leads to, through every symbolic link.
bool FolderOfTarget(const std::string& name, std::string* folder) {
  char* target = realpath(name.c_str(), nullptr);
  if (target == nullptr) return false;
  *folder = FolderOf(target);
  free(target);
  return true;
}

// A name that is a symbolic link leading nowhere is created through it, as
// CreateExclusiveForWriting creates it: the file it makes is not this run's
// to remove.
bool CreateThroughLink(const std::string& name, FileHandle* file) {
  int descriptor = OpenDescriptor(name, O_WRONLY | O_CREAT | O_NONBLOCK);
  if (descriptor < 0) return false;
  if (!PrepareOutput(descriptor)) {
    Discard(descriptor);
    return false;
  }
  *file = descriptor;
  return true;
}

// The unnamed file of a new output, held as an output is. Being new, it can
// be no device, no FIFO, and it is empty.
bool HoldUnnamedFile(int descriptor, FileHandle* file) {
  if (!ExcludeOthers(descriptor)) {
    Discard(descriptor);
    return false;
  }
  UnnamedDescriptor = descriptor;
  *file = descriptor;
  return true;
}

// Creates the new output under its name, to be removed by a signal until it
// is kept. The signals are held from before the open until the file is
// recorded for removal, so that none comes between the two. The name may
// have been taken since it was looked at (O_EXCL then fails with EEXIST):
// that is another program's file.
bool CreateNamedFile(const std::string& name, FileHandle* file) {
  HoldEndSignals();
  int descriptor = OpenDescriptor(name, O_WRONLY | O_CREAT | O_EXCL);
  if (descriptor >= 0) {
    CreatedDescriptor = descriptor;
    RemoveAtEndSignal(name, descriptor);
  }
  ReleaseEndSignals();
  if (descriptor < 0) return false;
  if (!ExcludeOthers(descriptor)) {
    DiscardNewFile(name, descriptor);
    return false;
  }
  *file = descriptor;
  return true;
}

// Names the complete unnamed file, after the checks. linkat() never replaces
// a file: a name that another program took meanwhile keeps its file, and
// this one is gone with the close. The name is looked up once more after the
// link, as for any output, in case it was moved away at once.
bool KeepUnnamedFile(const std::string& name, int descriptor, bool complete) {
  bool named = complete && ExclusionHeld(descriptor) &&
               NameUnnamedFile(descriptor, name) &&
               FileHasName(name, descriptor);
  bool closed = CloseFile(descriptor);
  return named && closed;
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

bool CreateNewFile(const std::string& name, FileHandle* file) {
  if (!IsUsableFileName(name)) return false;
  switch (LookAtNewName(name)) {
    case NewName::kFree:
      break;
    case NewName::kLink:
      return CreateThroughLink(name, file);
    case NewName::kRefused:
      return false;
  }
  int descriptor = -1;
  switch (OpenUnnamedFile(FolderOf(name), false, &descriptor)) {
    case UnnamedFile::kOpened:
      return HoldUnnamedFile(descriptor, file);
    case UnnamedFile::kNotAvailable:
      return CreateNamedFile(name, file);
    case UnnamedFile::kFailed:
      break;
  }
  return false;
}

// A named file keeps what was stored when a check fails, as a failed write
// leaves it; the signals are held from the last check until the close, so
// that none removes a file that passed them.
bool KeepNewFile(const std::string& name, FileHandle file, bool complete) {
  int descriptor = static_cast<int>(file);
  if (descriptor == UnnamedDescriptor) {
    return KeepUnnamedFile(name, descriptor, complete);
  }
  HoldEndSignals();
  bool stored =
      complete && ExclusionHeld(descriptor) && FileHasName(name, file);
  bool closed = CloseFile(file);
  ReleaseEndSignals();
  return stored && closed;
}

// An unnamed file is gone with the close.
void DiscardNewFile(const std::string& name, FileHandle file) {
  int descriptor = static_cast<int>(file);
  HoldEndSignals();
  if (descriptor == CreatedDescriptor) RemoveCreatedFile(name, descriptor);
  CloseFile(file);
  ReleaseEndSignals();
}

// Opened for reading too: the part is copied out of it again.
bool CreateAsideFile(const std::string& name, FileHandle* file) {
  std::string folder;
  int descriptor = -1;
  if (!IsUsableFileName(name) || !FolderOfTarget(name, &folder) ||
      OpenUnnamedFile(folder, true, &descriptor) != UnnamedFile::kOpened) {
    return false;
  }
  if (OnNetworkShare(descriptor) || !ExcludeOthers(descriptor)) {
    Discard(descriptor);
    return false;
  }
  *file = descriptor;
  return true;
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
// A file that a signal would remove is no longer removed once it is closed;
// the signals are held meanwhile, so that none finds its descriptor closed
// or given to another file.
bool CloseFile(FileHandle file) {
  int descriptor = static_cast<int>(file);
  ForgetExclusion(descriptor);
  if (descriptor == UnnamedDescriptor) UnnamedDescriptor = -1;
  if (descriptor != CreatedDescriptor) return CloseDescriptor(descriptor);
  HoldEndSignals();
  CreatedDescriptor = -1;
  KeepAtEndSignal();
  bool closed = CloseDescriptor(descriptor);
  ReleaseEndSignals();
  return closed;
}

}  // namespace platform
