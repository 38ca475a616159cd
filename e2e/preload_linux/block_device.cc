// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to make one regular file look like a
// block device (a disk or a partition), without root and without a device. The
// environment variable SNIPWELL_E2E_BLOCK_DEVICE names the file; stat and fstat
// of it, by any of its names or through any descriptor on it, report a block
// device, and everything else about it stays true. The file itself can still be
// opened, written and truncated as a file, so a program that takes it for a
// device and writes to it anyway leaves its mark in the file's bytes.
//
// The library also moves a name to another file system: stat of a name that
// leads to the file that SNIPWELL_E2E_OTHER_DEVICE names reports another
// device, while fstat of a descriptor on it reports its own. So the name
// seems to lead to another file that has the same inode number on another
// file system. Every other call passes unchanged.

// The C library has both stat and stat64, fstat and fstat64. With 64-bit file
// offsets asked for, its headers would declare each first name as another
// name of the second; this file defines each of them under its own name.
// 64-bit times need 64-bit offsets, so they go too: block_device_time64.cc
// defines the names that a 32-bit program built with them calls.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS

#include "block_device.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int stat(const char* path, struct stat* status) {
  return DisguisedStatus("stat", "stat", path, status);
}

extern "C" int stat64(const char* path, struct stat64* status) {
  return DisguisedStatus("stat64", "stat64", path, status);
}

extern "C" int fstat(int descriptor, struct stat* status) {
  return DisguisedStatus("fstat", "stat", descriptor, status);
}

extern "C" int fstat64(int descriptor, struct stat64* status) {
  return DisguisedStatus("fstat64", "stat64", descriptor, status);
}
