// What the progress line keeps from one call to the next: the work that it
// tells of, and whether a line stands on the terminal. Only progress.cc works
// on it; the rest of the program goes through the operations of progress.h.

#ifndef SNIPWELL_TRANSFER_PROGRESS_STATE_H_
#define SNIPWELL_TRANSFER_PROGRESS_STATE_H_

#include <cstdint>

struct ProgressRecord {
  // A piece of work has begun and not ended yet, of Total bytes, at
  // StartSeconds (platform::MonotonicSeconds).
  bool Running = false;
  std::int64_t Total = 0;
  double StartSeconds = 0;
  // The terminal is not looked at again before this time.
  double NextLook = 0;
  // A line stands on the terminal.
  bool Shown = false;
  // Standard error refused a line: no other is written during this work.
  bool Refused = false;
};

// Zero-filled static storage, as every field starts with its zero value: it
// costs nothing at start-up.
extern ProgressRecord ProgressState;

#endif  // SNIPWELL_TRANSFER_PROGRESS_STATE_H_
