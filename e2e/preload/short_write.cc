// A library that the tests preload into the program (LD_PRELOAD) to make
// every write short: each call of write stores three bytes at most, as a
// write into a pipe or one that a signal interrupts may, and says how many it
// stored. A program that goes on after a short write from where it stopped
// still writes every byte once and in order; one that starts again from the
// beginning of its buffer, or drops the rest, writes something else. Writes
// of every descriptor are cut, the console's and the files' alike.

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The most that one call stores: fewer bytes than any line of the program.
constexpr size_t kMostPerCall = 3;

using WriteFunction = ssize_t (*)(int, const void*, size_t);

}  // namespace

extern "C" ssize_t write(int descriptor, const void* data, size_t count) {
  static const auto next =
      reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  return next(descriptor, data, count < kMostPerCall ? count : kMostPerCall);
}
