// What the POSIX file layer (file_posix.cc) leaves to the system, as POSIX
// has no call for it: keeping other processes out of an open file, the
// length of a disk, and a file without a name that is given one once it is
// complete. Each POSIX system supplies them, in the files of its
// capabilities or in the plain forms, which CMake picks by the system's
// capabilities (cmake/platform.cmake):
//
//   system   exclusion                  length of a disk   unnamed files
//   -------  -------------------------  -----------------  -----------------
//   linux    a write lease              BLKGETSIZE64       O_TMPFILE, named
//            (linux/file_lease.cc)      (linux/            by linkat through
//                                       file_disk.cc)      /proc (linux/
//                                                          file_unnamed.cc)
//   posix    none: every file is used   none: a disk       none: a new output
//            without exclusion, as on   tells no length    is created under
//            a network share (file_     (file_disk_        its name (file_
//            lease_plain.cc)            plain.cc)          unnamed_plain.cc)
//
// The exclusion's file also supplies ExclusionHeld of file.h. The
// descriptors are those of the open files that the file layer hands out.

#ifndef SNIPWELL_PLATFORM_FILE_POSIX_H_
#define SNIPWELL_PLATFORM_FILE_POSIX_H_

#include <cstdint>
#include <string>

namespace platform {

// Readies the process for the exclusion of files, once, at its start
// (StartConsoleProgram), before any file is opened: on Linux, the signals by
// which the kernel tells of a lease break.
void PrepareExclusion();

// Keeps other processes out of the open file where the system can, for as
// long as it stays open. False when the file must not be used: another
// process has it open, for longer than an on-access scanner would. Whether
// the exclusion still holds later is ExclusionHeld (file.h).
bool ExcludeOthers(int descriptor);

// Forgets what ExcludeOthers took for the descriptor, which is about to be
// closed; the close itself ends the exclusion.
void ForgetExclusion(int descriptor);

// The length of a block device (a disk or a partition), whose status gives
// none, in `length`. False when the system cannot tell it.
bool DiskLength(int descriptor, std::int64_t* length);

// How an unnamed file could be opened in a folder.
enum class UnnamedFile {
  // The file is open, for writing, or for reading and writing.
  kOpened,
  // The system cannot make one there: the file system has no unnamed files,
  // or there is no way to name one (no /proc), or the system has none at
  // all. Nothing was made, and the caller creates a named file instead.
  kNotAvailable,
  // The folder refused it, as it would refuse a named file: missing, not a
  // folder, no right to write, full. errno tells why.
  kFailed,
};

// Opens an unnamed file in `folder`, on its file system, for writing, or
// also for reading when `readable`: a file that has no name yet, and is
// gone when it is closed without one.
UnnamedFile OpenUnnamedFile(const std::string& folder, bool readable,
                            int* descriptor);

// Gives the unnamed file open as `descriptor` the name `name`, which must
// be free: false, and nothing changed, when another file has it (EEXIST) or
// the name cannot be given (errno).
bool NameUnnamedFile(int descriptor, const std::string& name);

// True when the open file lies on a network share, whose client the aside
// file of an overwrite is not made on.
bool OnNetworkShare(int descriptor);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_POSIX_H_
