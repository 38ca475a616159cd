// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to interrupt its reads of standard
// input: the first read of descriptor 0, and every other one after it, fails
// with EINTR before it takes a byte, as a read does when a signal comes while
// it waits. The reads in between pass unchanged, and so does every read of
// another descriptor. A program that takes EINTR for a failure of its input
// ends at its first read.

#include <dlfcn.h>
#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

// How many reads of standard input were made; the program has one thread.
unsigned long InputReads = 0;

}  // namespace

extern "C" ssize_t read(int descriptor, void* data, size_t count) {
  static const auto next =
      reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  if (descriptor == 0 && InputReads++ % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  return next(descriptor, data, count);
}
