// A clock that only moves forward, for how long the work on a part takes.

#ifndef SNIPWELL_PLATFORM_CLOCK_H_
#define SNIPWELL_PLATFORM_CLOCK_H_

namespace platform {

// Seconds since a moment of the system's choosing; never goes back.
double MonotonicSeconds();

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_CLOCK_H_
