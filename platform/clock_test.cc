// Tests of the monotonic clock, the same on every system: it never goes
// back, it tells fractions of a second, and it measures a pause as long as
// the pause was.

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(MonotonicSecondsTest, NeverGoesBack) {
  double before = platform::MonotonicSeconds();
  for (int reading = 0; reading < 100000; ++reading) {
    double now = platform::MonotonicSeconds();
    ASSERT_GE(now, before);
    before = now;
  }
}

// The next value that differs comes a small fraction of a second later, not
// a whole second.
TEST(MonotonicSecondsTest, TellsFractionsOfASecond) {
  double first = platform::MonotonicSeconds();
  double next = first;
  while (next == first) next = platform::MonotonicSeconds();
  EXPECT_LT(next - first, 0.01);
}

// A pause of a fifth of a second reads as at least that, and as less than
// the many seconds that a loaded machine could add.
TEST(MonotonicSecondsTest, MeasuresAPauseInSeconds) {
  double before = platform::MonotonicSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double taken = platform::MonotonicSeconds() - before;
  EXPECT_GE(taken, 0.199);
  EXPECT_LT(taken, 10);
}

}  // namespace
