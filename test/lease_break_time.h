// The lease break time of the Linux kernel (/proc/sys/fs/lease-break-time),
// set by the tests that need a break to end sooner or later than it would,
// the platform tests and the end-to-end tests alike. The setting belongs to
// the whole machine, and other runs of the suites may be using it at the
// same moment, so every test that depends on it holds it under one lock of
// the machine while it runs.

#ifndef SNIPWELL_TEST_LEASE_BREAK_TIME_H_
#define SNIPWELL_TEST_LEASE_BREAK_TIME_H_

#include <string>

namespace scratch {

// Sets the break time to `seconds` for as long as the object lives, and
// restores the value that it found, whatever becomes of the test. The tests
// that set it take turns under a lock that every run of the suites on the
// machine shares. The value found is kept in a file beside the lock while it
// is changed: a test killed in the middle leaves it there, and the next one
// restores it first. The lock and that file are the one pair of scratch
// names of the tests that is fixed, the same for every run, on purpose:
// every other name is a run's own. Only root may set it.
class LeaseBreakTime {
 public:
  explicit LeaseBreakTime(int seconds);
  ~LeaseBreakTime();
  LeaseBreakTime(const LeaseBreakTime&) = delete;
  LeaseBreakTime& operator=(const LeaseBreakTime&) = delete;

  // Empty when the break time is set; otherwise why it is not, for the
  // test to skip itself with.
  const std::string& Failure() const { return failure_; }

 private:
  int lock_ = -1;
  std::string saved_file_;
  std::string saved_;
  std::string failure_;
};

}  // namespace scratch

#endif  // SNIPWELL_TEST_LEASE_BREAK_TIME_H_
