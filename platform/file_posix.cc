// Files on POSIX. Windows opens a file with share mode 0, so that no one else
// may have it open; here a write lease gives the same exclusion: the kernel
// grants it only while no other process has the file open, and while it is
// held another open must wait for it (and is refused outright when
// non-blocking), so nobody reads or changes the file under us.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/file.h"
#include "platform/file_name.h"

namespace platform {

namespace {

// Takes the write lease. EAGAIN means that another process has the file open.
// A lease cannot be had for files of another owner (EACCES), on file systems
// without leases and on devices and pipes (EINVAL): those are used without it.
bool TakeLease(int descriptor) {
  if (fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0) return true;
  return errno != EAGAIN && errno != EWOULDBLOCK;
}

int OpenDescriptor(const std::string& name, int flags) {
  if (!IsUsableFileName(name)) return -1;
  int descriptor;
  do {
    descriptor = open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Opens and leases the file; on failure nothing stays open.
bool OpenExclusive(const std::string& name, int flags, FileHandle* file) {
  int descriptor = OpenDescriptor(name, flags);
  if (descriptor < 0) return false;
  if (!TakeLease(descriptor)) {
    close(descriptor);
    return false;
  }
  *file = descriptor;
  return true;
}

// Only a regular file has a length to cut; a device such as /dev/null is
// used as it is.
bool Truncate(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return false;
  return !S_ISREG(status.st_mode) || ftruncate(descriptor, 0) == 0;
}

// One call of read() or write() moves at most 2147479552 bytes on Linux, and
// fewer when a signal arrives, so a request is a loop.
constexpr std::size_t kLargestTransfer = INT_MAX / 2 + 1;

}  // namespace

// O_NONBLOCK keeps a FIFO or a device without data from making the program
// wait; on a regular file it changes nothing.
bool OpenExclusiveForReading(const std::string& name, FileHandle* file) {
  return OpenExclusive(name, O_RDONLY | O_NONBLOCK, file);
}

// The file is opened without O_TRUNC and emptied only once the lease is held:
// a file that another process has open is refused with its content intact.
bool CreateExclusiveForWriting(const std::string& name, FileHandle* file) {
  if (!OpenExclusive(name, O_RDWR | O_CREAT, file)) return false;
  if (Truncate(static_cast<int>(*file))) return true;
  close(static_cast<int>(*file));
  *file = kNoFile;
  return false;
}

void MoveFilePointer(FileHandle file, std::int64_t distance, bool from_end) {
  // lseek() refuses a position before the start with EINVAL and leaves the
  // position as it was, which is what the caller relies on.
  lseek(static_cast<int>(file), static_cast<off_t>(distance),
        from_end ? SEEK_END : SEEK_SET);
}

bool ReadBytes(FileHandle file, char* data, std::size_t count,
               std::size_t* delivered) {
  *delivered = 0;
  while (*delivered < count) {
    std::size_t request = count - *delivered;
    if (request > kLargestTransfer) request = kLargestTransfer;
    ssize_t result = read(static_cast<int>(file), data + *delivered, request);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) return false;
    if (result == 0) break;
    *delivered += static_cast<std::size_t>(result);
  }
  return true;
}

bool WriteBytes(FileHandle file, const char* data, std::size_t count,
                std::size_t* written) {
  *written = 0;
  while (*written < count) {
    std::size_t request = count - *written;
    if (request > kLargestTransfer) request = kLargestTransfer;
    ssize_t result = write(static_cast<int>(file), data + *written, request);
    if (result < 0 && errno == EINTR) continue;
    // A write that stores nothing without an error would repeat forever.
    if (result <= 0) return false;
    *written += static_cast<std::size_t>(result);
  }
  return true;
}

// close() is not repeated after EINTR: on Linux the descriptor is gone then.
bool CloseFile(FileHandle file) {
  return close(static_cast<int>(file)) == 0 || errno == EINTR;
}

}  // namespace platform
