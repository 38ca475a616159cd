// A library of Linux, as every one of e2e/preload_linux/, that the tests
// preload into the program (LD_PRELOAD) to make every write short: each call of
// write stores three bytes at most, as a write into a pipe or one that a signal
// interrupts may, and says how many it stored. A program that goes on after a
// short write from where it stopped still writes every byte once and in order;
// one that starts again from the beginning of its buffer, or drops the rest,
// writes something else. Writes of every descriptor are cut, the console's and
// the files' alike, and so are copies inside the kernel (copy_file_range,
// sendfile), which also move as much as they can and say how much.
//
// SNIPWELL_E2E_WRITE_MOST, when set, is the most that one call stores in
// place of three. With 0 every write stores nothing and reports no error, as
// a broken driver or file system daemon may: a program that repeats such a
// write until its bytes are out never ends.

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The most that one call stores unless told otherwise: fewer bytes than any
// line of the program.
constexpr size_t kMostPerCall = 3;

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CopyFunction = ssize_t (*)(int, off_t*, int, off_t*, size_t,
                                 unsigned int);
using SendFunction = ssize_t (*)(int, int, off_t*, size_t);

size_t MostPerCall() {
  const char* most = getenv("SNIPWELL_E2E_WRITE_MOST");
  return most == nullptr ? kMostPerCall : strtoul(most, nullptr, 10);
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* data, size_t count) {
  static const auto next =
      reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  static const size_t most = MostPerCall();
  return next(descriptor, data, count < most ? count : most);
}

extern "C" ssize_t copy_file_range(int source, off_t* source_offset, int output,
                                   off_t* output_offset, size_t count,
                                   unsigned int flags) {
  static const auto next =
      reinterpret_cast<CopyFunction>(dlsym(RTLD_NEXT, "copy_file_range"));
  static const size_t most = MostPerCall();
  return next(source, source_offset, output, output_offset,
              count < most ? count : most, flags);
}

// The files' offsets are 64-bit, so the C library's own function is
// sendfile64, which 64-bit systems have as another name of sendfile.
extern "C" ssize_t sendfile(int output, int source, off_t* offset,
                            size_t count) {
  static const auto next =
      reinterpret_cast<SendFunction>(dlsym(RTLD_NEXT, "sendfile64"));
  static const size_t most = MostPerCall();
  return next(output, source, offset, count < most ? count : most);
}
