// What the POSIX file layer (file_posix.cc) leaves to the system, as POSIX
// has no call for it: keeping other processes out of an open file, and the
// length of a disk. Each POSIX system supplies them in files of its own,
// which CMake picks by the system:
//
//   system   exclusion                         length of a disk
//   -------  --------------------------------  ---------------------------
//   linux    a write lease                     BLKGETSIZE64
//            (file_lease_linux.cc)             (file_disk_linux.cc)
//   posix    none: every file is used without  none: a disk tells no
//            exclusion, as on a network share  length (file_disk_posix.cc)
//            (file_lease_posix.cc)
//
// The descriptors are those of the open files that the file layer hands out.

#ifndef SNIPWELL_PLATFORM_FILE_POSIX_H_
#define SNIPWELL_PLATFORM_FILE_POSIX_H_

#include <cstdint>

namespace platform {

// Keeps other processes out of the open file where the system can, for as
// long as it stays open. False when the file must not be used: another
// process has it open, for longer than an on-access scanner would.
bool ExcludeOthers(int descriptor);

// True while the exclusion that ExcludeOthers took still holds: while no
// other process can have got into the file, even if one waits for it. A file
// that it let be used without exclusion gives true: it never had one to
// lose.
bool ExclusionStillHeld(int descriptor);

// Forgets what ExcludeOthers took for the descriptor, which is about to be
// closed; the close itself ends the exclusion.
void ForgetExclusion(int descriptor);

// The length of a block device (a disk or a partition), whose status gives
// none, in `length`. False when the system cannot tell it.
bool DiskLength(int descriptor, std::int64_t* length);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_POSIX_H_
