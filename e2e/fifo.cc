// The FIFO ends and readers of the end-to-end tests.

#include "fifo.h"

#include <fcntl.h>

#include <limits>

namespace e2e {

FifoEnd::FifoEnd(const std::string& path, int flags)
    : descriptor_(open(path.c_str(), flags | O_CLOEXEC)) {}

std::string FifoEnd::Waiting() const {
  // The deadline is already due, so only the time bounds the read, not the size.
  return TakeFromPipe(descriptor_.Get(),
                      std::numeric_limits<std::size_t>::max(), Clock::now())
      .Bytes;
}

// The thread closes descriptor_, so opened_ keeps the open's result for IsOpen().
FifoReader::FifoReader(const std::string& path, std::size_t limit,
                       Clock::time_point deadline)
    : descriptor_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
      opened_(descriptor_.IsOpen()) {
  if (!opened_) return;
  thread_ = std::thread([this, limit, deadline] {
    taken_ = TakeFromPipe(descriptor_.Get(), limit, deadline).Bytes;
    descriptor_.Close();
  });
}

// Destroying a joinable std::thread ends the program, and the thread still uses the members.
FifoReader::~FifoReader() { Finish(); }

const std::string& FifoReader::Taken() {
  Finish();
  return taken_;
}

void FifoReader::Finish() {
  // False after the first join or a failed open, so repeated calls do nothing.
  if (thread_.joinable()) thread_.join();
}

}  // namespace e2e
