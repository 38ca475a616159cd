// A guard of the platform tests against a call that must not wait but does:
// it lets the call go, after a time limit, by an action of the test's own,
// so that the call returns and fails its test instead of hanging the test
// forever.

#ifndef SNIPWELL_TEST_WATCHDOG_H_
#define SNIPWELL_TEST_WATCHDOG_H_

#include <chrono>
#include <future>
#include <thread>

namespace scratch {

// Long enough for any open that does not wait to have returned, even under
// an emulator on a busy machine.
constexpr std::chrono::seconds kHangLimit(10);

// Runs `release` after kHangLimit unless the test has called Done() first.
class Watchdog {
 public:
  template <typename Release>
  explicit Watchdog(Release release)
      : thread_([this, release] {
          if (done_.get_future().wait_for(kHangLimit) ==
              std::future_status::timeout) {
            release();
          }
        }) {}
  ~Watchdog() { Done(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void Done() {
    if (!thread_.joinable()) return;
    done_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> done_;
  std::thread thread_;
};

}  // namespace scratch

#endif  // SNIPWELL_TEST_WATCHDOG_H_
