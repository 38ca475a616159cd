// Tests of the repetition of an interrupted POSIX call: only EINTR repeats
// it, and the result and errno are those of the last call.

#include "platform/retry_posix.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RetryInterruptedTest, RepeatsOnlyWhatASignalInterrupted) {
  struct Case {
    const char* Name;
    // The errno of each call that fails, in turn; the call after them gives
    // 7.
    std::vector<int> Failures;
    int Calls;
    int Result;
    int Error;
  };
  for (const Case& c : {
           Case{"at once", {}, 1, 7, 0},
           Case{"after two interruptions", {EINTR, EINTR}, 3, 7, 0},
           Case{"would block", {EAGAIN}, 1, -1, EAGAIN},
           Case{"interrupted, then failed", {EINTR, EBADF}, 2, -1, EBADF},
       }) {
    SCOPED_TRACE(c.Name);
    int calls = 0;
    errno = 0;
    int result = platform::RetryInterrupted([&] {
      std::size_t call = static_cast<std::size_t>(calls++);
      if (call < c.Failures.size()) {
        errno = c.Failures[call];
        return -1;
      }
      return 7;
    });
    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(result, c.Result);
    if (result < 0) {
      EXPECT_EQ(errno, c.Error);
    }
  }
}

}  // namespace
