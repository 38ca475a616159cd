// The repetition of a POSIX call that a signal interrupted.
//
// A signal whose handler was installed without SA_RESTART (the program
// installs none, but a sanitizer, a debugger or a preloaded library may)
// makes a waiting call give up with EINTR before it has done anything. The
// call is then simply made again; the signal is no failure of the call.

#ifndef SNIPWELL_PLATFORM_RETRY_POSIX_H_
#define SNIPWELL_PLATFORM_RETRY_POSIX_H_

#include <errno.h>

namespace platform {

// Calls `call` (open(), read(), write(), poll(): anything that reports a
// failure with a negative result and errno) until it ends otherwise than
// interrupted, and returns its last result. errno is that of the last call.
template <typename Call>
auto RetryInterrupted(Call call) -> decltype(call()) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_RETRY_POSIX_H_
