// Copying a range of one open file into another inside the system, so that
// the bytes never pass through the program's memory. Where the file system
// can, the output then shares the source's blocks instead of holding a copy
// of its own (a reflink on XFS, btrfs, OpenZFS and bcachefs), and a network
// share copies on its server. The program's copy engine (transfer/part_copy.h)
// copies a part in pieces of these calls, over the source's data alone.

#ifndef SNIPWELL_PLATFORM_FILE_COPY_H_
#define SNIPWELL_PLATFORM_FILE_COPY_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace platform {

// How a copy ended. A failure is told by the side that the system names:
//
//   outcome         meaning                             what is in the output
//   --------------  ----------------------------------  ---------------------
//   kCopied         bytes were copied                   the range so far
//   kNotSupported   the system cannot copy between      nothing more
//                   these two files; nothing was done
//   kSourceFailed   the source could not be read, or    what was copied
//                   it ended before the range did
//   kOutputFailed   the output took no more: a full     what was copied
//                   disk, a quota, a file too large
enum class CopyOutcome { kCopied, kNotSupported, kSourceFailed, kOutputFailed };

// True where CopyFilePiece can copy at all on this system. Where it cannot,
// a caller reads the range into memory instead, and need not keep the source
// open while the output is made.
bool CopiesWithinSystem();

// Copies up to `length` bytes (above 0) of `source` from `source_offset` into
// `output` at `output_offset`, in one request of the system, and tells in
// `copied` how many it copied: above 0 with kCopied, 0 otherwise. It may copy
// fewer than asked. Neither file's position is used or kept.
CopyOutcome CopyFilePiece(FileHandle source, std::int64_t source_offset,
                          FileHandle output, std::int64_t output_offset,
                          std::size_t length, std::size_t* copied);

// The first range of data of `file` that ends after `offset`, cut to
// [`offset`, `end`), in [`*data_start`, `*data_end`). False when the file
// holds no data there: the rest up to `end` is a hole, which reads as zeros.
// Where the system tells no holes, everything up to `end` is data.
bool NextDataRange(FileHandle file, std::int64_t offset, std::int64_t end,
                   std::int64_t* data_start, std::int64_t* data_end);

// Gives a regular file `length` bytes, cutting or extending it (with a hole
// that reads as zeros). False when the system refuses.
bool SetFileLength(FileHandle file, std::int64_t length);

// What an existing output is, for the route of an overwrite.
struct OutputSpace {
  // A regular file, which a copy can fill; a device or a FIFO is no such file.
  bool IsRegular = false;
  // Its length, and the bytes that its file system still has free for the
  // program's user.
  std::int64_t Length = 0;
  std::int64_t Room = 0;
};

// Looks at the file that `name` leads to, through symbolic links. False when
// it cannot be looked at, or where the system copies nothing.
bool LookAtOutput(const std::string& name, OutputSpace* space);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_COPY_H_
