// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to make one file look as if it lay on a
// network share, whose client refuses every lease with EAGAIN (an NFSv4 client
// without a delegation, an SMB client without an oplock).
//
//   SNIPWELL_E2E_SHARED_FILE  the file, by any of its names: every F_SETLEASE
//                             on a descriptor of it fails with EAGAIN, as it
//                             does on a local file that another process has
//                             open
//   SNIPWELL_E2E_SHARE_TYPE   when set, the type of file system (a number
//                             in decimal or hexadecimal, such as 0x6969,
//                             NFS_SUPER_MAGIC of <linux/magic.h>) that
//                             statfs and fstatfs report for the file; unset,
//                             they report the real one
//   SNIPWELL_E2E_MOVED_ONTO_SHARED_FILE
//                             when set, a file that is renamed onto the
//                             shared file's name as its first lease is
//                             refused, as another process might put a file
//                             of its own there at that moment
//
// Every other call passes unchanged, and so does every call on another file.
// The file is told by its device and inode, so that it is found however the
// program names it, and it may be created only after the library has been
// loaded: under its name, or as an unnamed file (O_TMPFILE) of its folder
// while no file has the name, which is the file that the program will give
// the name. Once found, it stays the shared file even when its name has gone
// to another.

// The C library has both fcntl and fcntl64, open and open64, statfs and
// statfs64, fstatfs and fstatfs64. With 64-bit file offsets asked for, its
// headers would declare each first name as another name of the second (and
// open, with fortified sources, as an inline function); this file defines
// each of them under its own name (open and open64: open_functions.h). 64-bit
// times need 64-bit offsets, so they go too: network_share_time64.cc defines
// the name of fcntl that a 32-bit program built with them calls.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#undef _FORTIFY_SOURCE

#include "network_share.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "next_function.h"
#include "open_functions.h"

namespace {

using FcntlFunction = int (*)(int, int, ...);
using OpenFunction = int (*)(const char*, int, ...);
using StatfsFunction = int (*)(const char*, struct statfs*);
using Statfs64Function = int (*)(const char*, struct statfs64*);
using FstatfsFunction = int (*)(int, struct statfs*);
using Fstatfs64Function = int (*)(int, struct statfs64*);

// The device and inode of the shared file, once it has been found.
bool SharedFileFound = false;
decltype(stat64::st_dev) SharedDevice = 0;
decltype(stat64::st_ino) SharedInode = 0;

// True when the status is that of the shared file.
bool IsSharedFile(const struct stat64& status) {
  if (SharedFileFound) {
    return status.st_dev == SharedDevice && status.st_ino == SharedInode;
  }
  const char* shared = getenv("SNIPWELL_E2E_SHARED_FILE");
  struct stat64 named;
  if (shared == nullptr || stat64(shared, &named) != 0 ||
      named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
    return false;
  }
  SharedFileFound = true;
  SharedDevice = named.st_dev;
  SharedInode = named.st_ino;
  return true;
}

// True when `folder` is the folder of the shared file's name, and no file
// has that name yet.
bool IsFolderOfMissingSharedFile(const char* folder) {
  const char* shared = getenv("SNIPWELL_E2E_SHARED_FILE");
  const char* slash = shared == nullptr ? nullptr : strrchr(shared, '/');
  struct stat64 named;
  if (slash == nullptr || SharedFileFound || stat64(shared, &named) == 0) {
    return false;
  }
  char own[4096];
  size_t length = static_cast<size_t>(slash - shared);
  if (length == 0 || length >= sizeof own) return false;
  memcpy(own, shared, length);
  own[length] = '\0';
  struct stat64 expected;
  struct stat64 given;
  return stat64(own, &expected) == 0 && stat64(folder, &given) == 0 &&
         expected.st_dev == given.st_dev && expected.st_ino == given.st_ino;
}

// Takes the unnamed file that the program opened in the shared file's
// folder for the shared file.
void AdoptUnnamedFile(int descriptor) {
  struct stat64 status;
  if (fstat64(descriptor, &status) != 0) return;
  SharedFileFound = true;
  SharedDevice = status.st_dev;
  SharedInode = status.st_ino;
}

// Puts the file to move, if one is named, in the shared file's place, once.
void MoveOntoSharedFile() {
  const char* moved = getenv("SNIPWELL_E2E_MOVED_ONTO_SHARED_FILE");
  const char* shared = getenv("SNIPWELL_E2E_SHARED_FILE");
  static bool done = false;
  if (done || moved == nullptr || shared == nullptr) return;
  done = true;
  rename(moved, shared);
}

bool DescribesSharedFile(int descriptor) {
  struct stat64 status;
  return fstat64(descriptor, &status) == 0 && IsSharedFile(status);
}

bool NamesSharedFile(const char* path) {
  struct stat64 status;
  return path != nullptr && stat64(path, &status) == 0 && IsSharedFile(status);
}

// Gives the status of the shared file the type of the share, when one is
// set.
template <typename Status>
void ReportShare(Status* status) {
  const char* type = getenv("SNIPWELL_E2E_SHARE_TYPE");
  if (type == nullptr) return;
  status->f_type =
      static_cast<decltype(status->f_type)>(strtoul(type, nullptr, 0));
}

// Looks up the status, then changes it if it is the shared file's.
template <typename Function, typename Status, typename Shared>
int StatusOf(const char* name, Shared shared, Status* status, bool is_shared) {
  int result = NextFunction<Function>(name)(shared, status);
  if (result == 0 && is_shared) ReportShare(status);
  return result;
}

}  // namespace

// Refuses the lease of the shared file, or passes the call on. The third
// argument is taken as a pointer, as the C library itself takes it: an int
// and a pointer travel alike in a variable argument list.
int SharedFileFcntl(const char* name, int descriptor, int command,
                    void* argument) {
  if (command == F_SETLEASE && DescribesSharedFile(descriptor)) {
    MoveOntoSharedFile();
    errno = EAGAIN;
    return -1;
  }
  return NextFunction<FcntlFunction>(name)(descriptor, command, argument);
}

extern "C" int fcntl(int descriptor, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return SharedFileFcntl("fcntl", descriptor, command, argument);
}

extern "C" int fcntl64(int descriptor, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return SharedFileFcntl("fcntl64", descriptor, command, argument);
}

// Opens as the C library's function `name` does, and adopts an unnamed
// file of the shared file's folder.
int StandInOpen(const char* name, const char* path, int flags, mode_t mode) {
  bool adopted = IsUnnamed(flags) && IsFolderOfMissingSharedFile(path);
  int descriptor = NextFunction<OpenFunction>(name)(path, flags, mode);
  if (adopted && descriptor >= 0) AdoptUnnamedFile(descriptor);
  return descriptor;
}

extern "C" int statfs(const char* path, struct statfs* status) {
  return StatusOf<StatfsFunction>("statfs", path, status,
                                  NamesSharedFile(path));
}

extern "C" int statfs64(const char* path, struct statfs64* status) {
  return StatusOf<Statfs64Function>("statfs64", path, status,
                                    NamesSharedFile(path));
}

extern "C" int fstatfs(int descriptor, struct statfs* status) {
  return StatusOf<FstatfsFunction>("fstatfs", descriptor, status,
                                   DescribesSharedFile(descriptor));
}

extern "C" int fstatfs64(int descriptor, struct statfs64* status) {
  return StatusOf<Fstatfs64Function>("fstatfs64", descriptor, status,
                                     DescribesSharedFile(descriptor));
}
