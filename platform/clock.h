// A clock that only moves forward, for how long the work on a part has taken:
// the progress line's rate and time left, and the sizes of the pieces in
// which a part is copied. It is not the time of day: setting the system's
// clock does not move it.

#ifndef SNIPWELL_PLATFORM_CLOCK_H_
#define SNIPWELL_PLATFORM_CLOCK_H_

namespace platform {

// Seconds since a moment of the system's choosing, fixed while the process
// runs; the value never goes back. Only the difference of two values means
// anything.
double MonotonicSeconds();

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_CLOCK_H_
