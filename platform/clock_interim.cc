// INTERIM, replaced when the progress work lands.

#include <chrono>

#include "platform/clock.h"

namespace platform {

double MonotonicSeconds() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace platform
