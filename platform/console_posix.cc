// The console on POSIX: descriptors 0 and 1, read and written directly.
//
// The program leaves the descriptors as its caller set them up. A caller may
// hand them over in non-blocking mode (some runtimes do), and since that mode
// belongs to the open file, which the caller shares, it is not changed here:
// when a read or write would have to wait, poll() waits instead.

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/file_posix.h"
#include "platform/retry_posix.h"

namespace platform {

// A write into a closed pipe must come back as EPIPE, a console failure with
// exit code 1, rather than kill the process, and so must a write past the
// file size limit, which raises SIGXFSZ; both end in a message of the
// program's own. What the exclusion of files needs from the start is the
// system's (PrepareExclusion, file_posix.h).
void StartConsoleProgram() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  PrepareExclusion();
}

namespace {

// Waits until the descriptor is ready for `events`, after a read or a write
// on it found that it would block. It is ready as well when the other end
// has gone or the descriptor failed; the next read or write then tells which.
bool AwaitDescriptor(int descriptor, short events, ErrorCode* error) {
  pollfd entry = {descriptor, events, 0};
  if (RetryInterrupted([&] { return poll(&entry, 1, -1); }) >= 0) return true;
  *error = errno;
  return false;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

// When the writer of a pipe has closed it, poll() reports POLLHUP and the
// read that follows gives the end of input.
InputStatus ReadInput(char* buffer, std::size_t capacity, std::size_t* count,
                      ErrorCode* error) {
  for (;;) {
    ssize_t result =
        RetryInterrupted([&] { return read(0, buffer, capacity); });
    if (result > 0) {
      *count = static_cast<std::size_t>(result);
      return InputStatus::kData;
    }
    if (result == 0) return InputStatus::kEnd;
    if (!WouldBlock(errno)) {
      *error = errno;
      return InputStatus::kFailed;
    }
    if (!AwaitDescriptor(0, POLLIN, error)) return InputStatus::kFailed;
  }
}

bool InputIsTyped() { return isatty(0) == 1; }

// A terminal and /dev/null are character devices: each line is written at
// once. A file or a pipe gets its output in large blocks.
OutputType QueryOutputType(ErrorCode* error) {
  struct stat status;
  if (fstat(1, &status) != 0) {
    *error = errno;
    return OutputType::kFailed;
  }
  return S_ISCHR(status.st_mode) ? OutputType::kCharacterDevice
                                 : OutputType::kOther;
}

// write() may store fewer bytes than asked (a pipe, a signal), so it is
// repeated until everything is out or it reports an error. A write that
// stores nothing without an error (a broken driver, a file system daemon)
// would be repeated forever: it is a failure, reported as EIO, since the
// system named no error of its own.
bool WriteOutput(const char* data, std::size_t length, ErrorCode* error) {
  while (length > 0) {
    ssize_t result = RetryInterrupted([&] { return write(1, data, length); });
    if (result == 0) {
      *error = EIO;
      return false;
    }
    if (result < 0) {
      if (!WouldBlock(errno)) {
        *error = errno;
        return false;
      }
      if (!AwaitDescriptor(1, POLLOUT, error)) return false;
      continue;
    }
    data += result;
    length -= static_cast<std::size_t>(result);
  }
  return true;
}

std::string DescribeError(ErrorCode error) {
  return std::string(strerror(error)) + " (errno " + std::to_string(error) +
         ")";
}

void EndProcess(int exit_code) { _exit(exit_code); }

}  // namespace platform
