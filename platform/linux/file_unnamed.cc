// Unnamed files on Linux (file_posix.h): open() with O_TMPFILE makes a file
// in a folder without giving it a name, and the kernel removes it when its
// last descriptor is closed, however the process ends, SIGKILL included, and
// a power cut leaves nothing under a name either. linkat() of the
// descriptor's entry in /proc/self/fd gives it its name, as a new hard link
// that never replaces another file: no privilege is needed for it, unlike
// linkat() with AT_EMPTY_PATH, which needs CAP_DAC_READ_SEARCH.
//
// Where the kernel or the file system has no O_TMPFILE, open() tells it
// with one of these errors, and a named file is made instead:
//
//   error       meaning
//   ----------  -------------------------------------------------------------
//   EOPNOTSUPP  the file system has no unnamed files (NFS, SMB, FAT, ...)
//   EISDIR      a kernel before 3.11, which takes O_TMPFILE for O_DIRECTORY
//               and refuses to open a folder for writing
//   EINVAL      a kernel or a file system that refuses the flag itself
//
// Every other error is the folder's own (ENOENT, EACCES, ENOSPC, EROFS, ...),
// which a named file would meet as well. Without /proc (a container or a
// chroot that has none mounted) the file could never be named, and the
// folder is left to a named file too.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/file_posix.h"
#include "platform/linux/file_lease.h"
#include "platform/retry_posix.h"

namespace platform {

namespace {

bool FileSystemHasNone(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The name of the open file in /proc, which leads to it as long as it is
// open.
std::string ProcessEntry(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

// True when the entry of /proc leads to the open file itself. O_PATH opens
// the file that the entry leads to only to look at it.
bool ShownInProc(int descriptor) {
  int shown = open(ProcessEntry(descriptor).c_str(), O_PATH | O_CLOEXEC);
  if (shown < 0) return false;
  struct stat opened;
  struct stat found;
  bool same = fstat(descriptor, &opened) == 0 && fstat(shown, &found) == 0 &&
              opened.st_dev == found.st_dev && opened.st_ino == found.st_ino;
  close(shown);
  return same;
}

}  // namespace

UnnamedFile OpenUnnamedFile(const std::string& folder, bool readable,
                            int* descriptor) {
  const int access = readable ? O_RDWR : O_WRONLY;
  int opened = RetryInterrupted([&] {
    return open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0666);
  });
  if (opened < 0) {
    return FileSystemHasNone(errno) ? UnnamedFile::kNotAvailable
                                    : UnnamedFile::kFailed;
  }
  if (!ShownInProc(opened)) {
    close(opened);
    return UnnamedFile::kNotAvailable;
  }
  *descriptor = opened;
  return UnnamedFile::kOpened;
}

// AT_SYMLINK_FOLLOW makes linkat() link the file that the entry of /proc
// leads to, rather than that entry itself.
bool NameUnnamedFile(int descriptor, const std::string& name) {
  return linkat(AT_FDCWD, ProcessEntry(descriptor).c_str(), AT_FDCWD,
                name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool OnNetworkShare(int descriptor) {
  struct statfs status;
  return fstatfs(descriptor, &status) == 0 &&
         IsNetworkFileSystem(static_cast<std::uint32_t>(status.f_type));
}

}  // namespace platform
