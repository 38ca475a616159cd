// A library that the tests preload into the program (LD_PRELOAD) to make
// every write short: each call of write stores three bytes at most, as a
// write into a pipe or one that a signal interrupts may, and says how many it
// stored. A program that goes on after a short write from where it stopped
// still writes every byte once and in order; one that starts again from the
// beginning of its buffer, or drops the rest, writes something else. Writes
// of every descriptor are cut, the console's and the files' alike.
//
// SNIPWELL_E2E_WRITE_MOST, when set, is the most that one call stores in
// place of three. With 0 every write stores nothing and reports no error, as
// a broken driver or file system daemon may: a program that repeats such a
// write until its bytes are out never ends.

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The most that one call stores unless told otherwise: fewer bytes than any
// line of the program.
constexpr size_t kMostPerCall = 3;

using WriteFunction = ssize_t (*)(int, const void*, size_t);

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
