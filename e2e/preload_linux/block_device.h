// What the two files of the block device library (block_device.cc and, on
// 32-bit Linux, block_device_time64.cc) share: the disguises themselves, for
// each of the C library's layouts of struct stat.

#ifndef SNIPWELL_E2E_PRELOAD_BLOCK_DEVICE_H_
#define SNIPWELL_E2E_PRELOAD_BLOCK_DEVICE_H_

#include <stdlib.h>
#include <sys/stat.h>

#include <type_traits>

#include "next_function.h"

// Makes the status that of a block device when it is the named file's. The
// file is told by its device and inode, looked up with the C library's
// function `stat_name`, which fills a Status as well.
template <typename Status>
void DisguiseNamedFile(const char* stat_name, Status* status) {
  using StatFunction = int (*)(const char*, Status*);
  const char* disguised = getenv("SNIPWELL_E2E_BLOCK_DEVICE");
  if (disguised == nullptr) return;
  Status named;
  if (NextFunction<StatFunction>(stat_name)(disguised, &named) != 0 ||
      named.st_dev != status->st_dev || named.st_ino != status->st_ino) {
    return;
  }
  status->st_mode = (status->st_mode & ~S_IFMT) | S_IFBLK;
}

// Gives the status of a name another device when the name leads to the file
// that SNIPWELL_E2E_OTHER_DEVICE names: the name then seems to lead to a file
// of the same inode number on another file system. The status of a
// descriptor stays true.
template <typename Status>
void MoveNameToOtherDevice(const char* stat_name, Status* status) {
  using StatFunction = int (*)(const char*, Status*);
  const char* moved = getenv("SNIPWELL_E2E_OTHER_DEVICE");
  if (moved == nullptr) return;
  Status named;
  if (NextFunction<StatFunction>(stat_name)(moved, &named) != 0 ||
      named.st_dev != status->st_dev || named.st_ino != status->st_ino) {
    return;
  }
  status->st_dev += 1;
}

// The status that the C library's function `name` gives for `subject` (a
// name or a descriptor), disguised if it is the named file's.
template <typename Subject, typename Status>
int DisguisedStatus(const char* name, const char* stat_name, Subject subject,
                    Status* status) {
  using Function = int (*)(Subject, Status*);
  int result = NextFunction<Function>(name)(subject, status);
  if (result != 0) return result;
  DisguiseNamedFile(stat_name, status);
  if constexpr (std::is_same<Subject, const char*>::value) {
    MoveNameToOtherDevice(stat_name, status);
  }
  return result;
}

#endif  // SNIPWELL_E2E_PRELOAD_BLOCK_DEVICE_H_
