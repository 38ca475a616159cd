// Copying a range inside the kernel on Linux: copy_file_range(2), and
// sendfile(2) where that refuses; and the holes of a sparse source
// (SEEK_DATA, SEEK_HOLE), which the copy skips. The length of the output is
// the family's (file_copy_posix.cc).
//
// copy_file_range shares the source's blocks where the file system can
// (XFS, btrfs, OpenZFS 2.2, bcachefs: a range that starts and ends on block
// boundaries in both files, so all of a "first" part but its last block),
// copies on the server of an NFS 4.2 or SMB3 share, and copies in the page
// cache elsewhere. It refuses files of two different file systems (EXDEV,
// since Linux 5.19 unless both are of one type that copies between them
// itself), a source that is not a regular file, a disk among them (EINVAL),
// a file system without it (EOPNOTSUPP), and a kernel before 4.5 or a
// seccomp filter that does not know it (ENOSYS, or EPERM for some filters).
// sendfile copies through the page cache from any file that can be mapped,
// disks included, into any file, so it takes over each of these cases. Only
// where it refuses too does the caller read the range into memory. Each
// piece is tried with copy_file_range first, so that a copy that changes its
// call midway still writes every byte where it belongs: both calls are given
// the offsets in both files.
//
// The order of the calls: copy_file_range first, for the blocks that it shares
// and the servers that copy; sendfile next, as fast as a copy in the page cache
// and without the part's memory; memory last, where neither call is there (the
// decisions case of bench/bench.sh measures the three again).

#include "platform/file_copy.h"

#include <errno.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/retry_posix.h"

namespace platform {

namespace {

// One request asks for at most 1 GiB, below the cap of about 2 GiB that the
// kernel puts on every one (MAX_RW_COUNT).
constexpr std::size_t kLargestCopy = std::size_t{1} << 30;

// The errors by which a call says that it cannot copy between these two
// files at all, rather than that a copy went wrong. ETXTBSY is a swap file,
// which copy_file_range alone refuses to read; ESPIPE a source without
// positions, such as a pipe.
bool RefusesFiles(int error) {
  return error == EXDEV || error == EINVAL || error == EOPNOTSUPP ||
         error == ENOSYS || error == EPERM || error == ETXTBSY ||
         error == ESPIPE;
}

// The side of a failed copy. EIO may come from either file: the source is
// then read at the offset where the copy stopped, and the output is to blame
// only when that byte can be read.
CopyOutcome FailedSide(int error, int source, off_t offset) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
    return CopyOutcome::kOutputFailed;
  }
  if (error != EIO) return CopyOutcome::kSourceFailed;
  char byte = 0;
  ssize_t read =
      RetryInterrupted([&] { return pread(source, &byte, 1, offset); });
  return read == 1 ? CopyOutcome::kOutputFailed : CopyOutcome::kSourceFailed;
}

// What one request of either call gave.
CopyOutcome Counted(ssize_t result, std::size_t* copied) {
  *copied = static_cast<std::size_t>(result);
  return CopyOutcome::kCopied;
}

// sendfile writes at the output's position, which is set first. It gives 0
// only at the end of the source.
CopyOutcome SendPiece(int source, off_t source_offset, int output,
                      off_t output_offset, std::size_t length,
                      std::size_t* copied) {
  if (lseek(output, output_offset, SEEK_SET) < 0) {
    return CopyOutcome::kNotSupported;
  }
  off_t offset = source_offset;
  ssize_t result = RetryInterrupted(
      [&] { return sendfile(output, source, &offset, length); });
  if (result > 0) return Counted(result, copied);
  if (result == 0) return CopyOutcome::kSourceFailed;
  if (RefusesFiles(errno)) return CopyOutcome::kNotSupported;
  return FailedSide(errno, source, offset);
}

}  // namespace

bool CopiesWithinSystem() { return true; }

// copy_file_range gives 0 at the end of the source, and also for a file
// whose length is not its content (/proc, /sys) before Linux 5.19, and on
// some files of some file systems at their start: sendfile then tells the
// end of the source from a refusal.
CopyOutcome CopyFilePiece(FileHandle source, std::int64_t source_offset,
                          FileHandle output, std::int64_t output_offset,
                          std::size_t length, std::size_t* copied) {
  *copied = 0;
  const int from = static_cast<int>(source);
  const int to = static_cast<int>(output);
  length = std::min(length, kLargestCopy);
  off_t in = static_cast<off_t>(source_offset);
  off_t out = static_cast<off_t>(output_offset);
  ssize_t result = RetryInterrupted(
      [&] { return copy_file_range(from, &in, to, &out, length, 0); });
  if (result > 0) return Counted(result, copied);
  if (result < 0 && !RefusesFiles(errno)) return FailedSide(errno, from, in);
  return SendPiece(from, static_cast<off_t>(source_offset), to,
                   static_cast<off_t>(output_offset), length, copied);
}

// SEEK_DATA and SEEK_HOLE move the position, which is put back. ENXIO says
// that no data follows the offset; any other refusal (EINVAL: a file system
// or a kind of file without them) that the system tells no holes.
bool NextDataRange(FileHandle file, std::int64_t offset, std::int64_t end,
                   std::int64_t* data_start, std::int64_t* data_end) {
  const int descriptor = static_cast<int>(file);
  const off_t position = lseek(descriptor, 0, SEEK_CUR);
  off_t data = lseek(descriptor, static_cast<off_t>(offset), SEEK_DATA);
  const bool none = data < 0 && errno == ENXIO;
  off_t hole = data < 0 ? -1 : lseek(descriptor, data, SEEK_HOLE);
  if (position >= 0) lseek(descriptor, position, SEEK_SET);
  if (none || (data >= 0 && data >= end)) return false;
  *data_start = data < 0 ? offset : data;
  *data_end = hole < 0 ? end : std::min<std::int64_t>(hole, end);
  return true;
}

// The room is what an unprivileged user may take (f_bavail), below the
// blocks that the file system keeps for root, so that a copy as root leaves
// them alone as well.
bool LookAtOutput(const std::string& name, OutputSpace* space) {
  struct stat status;
  struct statvfs system;
  if (stat(name.c_str(), &status) != 0 || statvfs(name.c_str(), &system) != 0) {
    return false;
  }
  space->IsRegular = S_ISREG(status.st_mode);
  space->Length = status.st_size;
  const std::uint64_t blocks = system.f_bavail;
  const std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
  space->Room = static_cast<std::int64_t>(
      system.f_frsize == 0
          ? 0
          : std::min<std::uint64_t>(blocks, largest / system.f_frsize) *
                system.f_frsize);
  return true;
}

}  // namespace platform
