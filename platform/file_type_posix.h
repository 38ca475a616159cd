// Which kinds of file the POSIX file layer refuses for their kind alone,
// told from a stat() result: no system call, so that the decision has a
// table of its own. The file layer (file_posix.cc) asks the system for the
// status, of the name before the open and of the open file after it.

#ifndef SNIPWELL_PLATFORM_FILE_TYPE_POSIX_H_
#define SNIPWELL_PLATFORM_FILE_TYPE_POSIX_H_

#include <sys/stat.h>

namespace platform {

// The kinds of file, as the status gives them (symbolic links are followed
// before it is taken), and what each is for:
//
//   kind               as a source            as the output
//   -----------------  ---------------------  ------------------------------
//   regular file       read                   written
//   folder             opened, gives no byte  refused by the open
//   character device   read (/dev/zero)       written (/dev/null, a terminal)
//   block device       read (a disk)          refused: the part would cover
//                                             only the disk's first bytes
//   FIFO               refused: its bytes     written, with a reader
//                      belong to a stream
//                      that others share
//   socket             refused, as a FIFO     refused by the open (ENXIO)

// True for a source that is refused for its kind: a FIFO (a pipe, also one
// reached through /dev/stdin) or a socket.
bool RefusedAsSource(const struct stat& status);

// True for an output that is refused for its kind: a block device, a disk or
// a partition, of which the rest (a partition table, a file system) would
// stay behind the part.
bool RefusedAsOutput(const struct stat& status);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_TYPE_POSIX_H_
