// The clock on POSIX: CLOCK_MONOTONIC, which every system of the POSIX
// family that the program is built for has, and which the C library of Linux
// reads without a system call (through the vDSO). It does not count the time
// of a suspended machine on Linux, which is of no account for the length of
// a piece of work.

#include <time.h>

#include "platform/clock.h"

namespace platform {

// clock_gettime fails only for a clock that the system lacks; a zero then
// makes every piece of work look instant, and no progress line is shown.
//
// On 32-bit x86 the sum is made in the 80 bits of the x87 unit and would be
// returned so; stored, it is rounded to a double, up as well as down, so
// that a reading kept by the caller could exceed a later one that was not.
// The volatile store gives every reading as a double.
double MonotonicSeconds() {
  timespec now = {};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  volatile double seconds =
      static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  return seconds;
}

}  // namespace platform
