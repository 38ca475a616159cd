// The clock on Windows: the performance counter, which every Windows since XP
// has and which never fails there, in counts of a frequency fixed at boot.

#include <windows.h>

#include "platform/clock.h"

namespace platform {

// The counter's value is split into whole seconds and the counts left over
// before it becomes a double, so that the seconds keep their fraction even
// after months of uptime at a frequency of 10 MHz. On 32-bit x86 the sum is
// made in the 80 bits of the x87 unit and would be returned so; stored, it
// is rounded to a double, up as well as down, so that a reading kept by the
// caller could exceed a later one that was not. The volatile store gives
// every reading as a double.
double MonotonicSeconds() {
  LARGE_INTEGER frequency = {};
  LARGE_INTEGER now = {};
  if (QueryPerformanceFrequency(&frequency) == 0 || frequency.QuadPart <= 0 ||
      QueryPerformanceCounter(&now) == 0) {
    return 0;
  }
  long long seconds = now.QuadPart / frequency.QuadPart;
  long long rest = now.QuadPart % frequency.QuadPart;
  volatile double value =
      static_cast<double>(seconds) +
      static_cast<double>(rest) / static_cast<double>(frequency.QuadPart);
  return value;
}

}  // namespace platform
