// An on-access scanner of the tests, as a virus scanner, an allow-listing
// daemon or an EDR agent is one: a fanotify listener of permission events on
// one folder. The kernel stops every open of a file in the folder, by any
// process, until the listener has answered, and hands the listener a
// descriptor of the file with the event. This one lets every open go on, and
// closes its descriptor only a while after its answer, in the order of the
// example of fanotify(7): meanwhile the file is open twice.
//
// Permission events need root (CAP_SYS_ADMIN) and a kernel built with
// CONFIG_FANOTIFY_ACCESS_PERMISSIONS; without them the scanner tells why it
// does not watch.

#ifndef SNIPWELL_E2E_SCANNER_H_
#define SNIPWELL_E2E_SCANNER_H_

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "process.h"

namespace e2e {

// Watches the files of `folder` (not those of its subfolders) from its
// construction to its end, in a thread of its own. Each descriptor is held
// for `hold` after the answer; the scanner's end closes one that it still
// holds at once.
class OnAccessScanner {
 public:
  OnAccessScanner(const std::string& folder, std::chrono::milliseconds hold);
  ~OnAccessScanner();
  OnAccessScanner(const OnAccessScanner&) = delete;
  OnAccessScanner& operator=(const OnAccessScanner&) = delete;

  // Empty while the scanner watches; otherwise why it does not.
  const std::string& Failure() const { return failure_; }
  // How many opens it has let go on so far.
  int Answered() const { return answered_; }

 private:
  void Serve();
  // Lets the open of one event go on, then holds its descriptor.
  void Answer(int descriptor);

  std::chrono::milliseconds hold_;
  // The fanotify group, and the pipe whose closed end tells the thread to
  // end.
  Descriptor group_;
  Descriptor stop_reader_;
  Descriptor stop_writer_;
  std::atomic<int> answered_{0};
  std::thread thread_;
  std::string failure_;
};

}  // namespace e2e

#endif  // SNIPWELL_E2E_SCANNER_H_
