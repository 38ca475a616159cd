// A library that the tests preload into the program (LD_PRELOAD) to make one
// regular file look like a block device (a disk or a partition), without
// root and without a device. The environment variable
// SNIPWELL_E2E_BLOCK_DEVICE names the file; stat and fstat of it, by any of
// its names or through any descriptor on it, report a block device, and
// everything else about it stays true. The file itself can still be opened,
// written and truncated as a file, so a program that takes it for a device
// and writes to it anyway leaves its mark in the file's bytes. Every other
// call passes unchanged.

// The C library has both stat and stat64, fstat and fstat64. With 64-bit file
// offsets asked for, its headers would declare each first name as another
// name of the second; this file defines each of them under its own name.
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using StatFunction = int (*)(const char*, struct stat*);
using Stat64Function = int (*)(const char*, struct stat64*);
using FstatFunction = int (*)(int, struct stat*);
using Fstat64Function = int (*)(int, struct stat64*);

// The function of this name in the libraries loaded after this one.
template <typename Function>
Function NextFunction(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Makes the status of the named file that of a block device. The file is
// told by its device and inode, looked up with the C library's own stat64.
template <typename Status>
void DisguiseNamedFile(Status* status) {
  const char* disguised = getenv("SNIPWELL_E2E_BLOCK_DEVICE");
  if (disguised == nullptr) return;
  struct stat64 named;
  if (NextFunction<Stat64Function>("stat64")(disguised, &named) != 0 ||
      named.st_dev != status->st_dev || named.st_ino != status->st_ino) {
    return;
  }
  status->st_mode = (status->st_mode & ~S_IFMT) | S_IFBLK;
}

// Looks up the status, then disguises it if it is the named file's.
template <typename Function, typename Subject, typename Status>
int StatusOf(const char* name, Subject subject, Status* status) {
  int result = NextFunction<Function>(name)(subject, status);
  if (result == 0) DisguiseNamedFile(status);
  return result;
}

}  // namespace

extern "C" int stat(const char* path, struct stat* status) {
  return StatusOf<StatFunction>("stat", path, status);
}

extern "C" int stat64(const char* path, struct stat64* status) {
  return StatusOf<Stat64Function>("stat64", path, status);
}

extern "C" int fstat(int descriptor, struct stat* status) {
  return StatusOf<FstatFunction>("fstat", descriptor, status);
}

extern "C" int fstat64(int descriptor, struct stat64* status) {
  return StatusOf<Fstat64Function>("fstat64", descriptor, status);
}
