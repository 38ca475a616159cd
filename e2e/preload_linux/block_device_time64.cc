// The names of stat and fstat that a 32-bit program built with 64-bit times
// calls, __stat64_time64 and __fstat64_time64, in the block device library
// (block_device.cc). This file is built with the program's own settings, so
// its struct stat is the one these functions fill. Built only for 32-bit
// Linux, whose C library has these names.

#include "block_device.h"

extern "C" int __stat64_time64(const char* path, struct stat* status) {
  return DisguisedStatus("__stat64_time64", "__stat64_time64", path, status);
}

extern "C" int __fstat64_time64(int descriptor, struct stat* status) {
  return DisguisedStatus("__fstat64_time64", "__stat64_time64", descriptor,
                         status);
}
