// Copying a range of one open file into another inside the system, so that
// the bytes never pass through the program's memory. Where the file system
// can, the output then shares the source's blocks instead of holding a copy
// of its own (a reflink on XFS, btrfs, OpenZFS and bcachefs), and a network
// share copies on its server.

#ifndef SNIPWELL_PLATFORM_FILE_COPY_H_
#define SNIPWELL_PLATFORM_FILE_COPY_H_

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace platform {

// How a copy ended. A failure is told by the side that the system names:
//
//   outcome         meaning                             what is in the output
//   --------------  ----------------------------------  ---------------------
//   kCopied         every byte copied                   the range
//   kNotSupported   the system cannot copy between      nothing
//                   these two files; nothing was done
//   kSourceFailed   the source could not be read, or    what was copied
//                   it ended before the range did
//   kOutputFailed   the output took no more: a full     what was copied
//                   disk, a quota, a file too large
enum class CopyOutcome { kCopied, kNotSupported, kSourceFailed, kOutputFailed };

// True where CopyFileRange can copy at all on this system. Where it cannot,
// a caller reads the range into memory instead, and need not keep the source
// open while the output is made.
bool CopiesWithinSystem();

// Copies `count` bytes of `source`, from `offset` on, to `output` at its
// current position, which moves on by what was copied. The source's own
// position is neither used nor moved.
CopyOutcome CopyFileRange(FileHandle source, std::int64_t offset,
                          std::size_t count, FileHandle output);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_COPY_H_
