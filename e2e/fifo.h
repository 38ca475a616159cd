// The FIFOs of the end-to-end tests: an end that the test holds open as
// another program would, and a reader in a thread of its own for a FIFO that
// the program writes into. Both take their bytes with TakeFromPipe
// (process.h), so neither can hang a test.

#ifndef SNIPWELL_E2E_FIFO_H_
#define SNIPWELL_E2E_FIFO_H_

#include <cstddef>
#include <string>
#include <thread>

#include "process.h"

namespace e2e {

// An end of a FIFO that the test holds open, from its construction to its
// end, with the open's own flags (O_NONBLOCK, so that the open does not wait
// for the other end; O_RDWR, to be both): the test writes into the FIFO
// through it, or takes its bytes out. It stays apart from FileHolder, which
// opens a file with an access alone, gives the test its descriptor only for
// a lease, and for the Windows program is a process of its own.
class FifoEnd {
 public:
  FifoEnd(const std::string& path, int flags);

  // The descriptor; negative when the open failed.
  int Get() const { return descriptor_.Get(); }

  // The bytes waiting in the FIFO, taken out through this end without
  // waiting for more.
  std::string Waiting() const;

 private:
  Descriptor descriptor_;
};

// Reads a FIFO in a thread of its own: `limit` bytes, after which it closes
// its end as a reader that leaves early does, or everything until the
// writer closes its end. It gives up at the deadline. Its open does not wait
// for a writer.
class FifoReader {
 public:
  FifoReader(const std::string& path, std::size_t limit,
             Clock::time_point deadline);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool IsOpen() const { return opened_; }

  // Waits for the reader to end, and returns what it took.
  const std::string& Taken();

 private:
  void Finish();

  Descriptor descriptor_;
  bool opened_;
  std::string taken_;
  std::thread thread_;
};

}  // namespace e2e

#endif  // SNIPWELL_E2E_FIFO_H_
