// The progress line of long work on a part.

#ifndef SNIPWELL_TRANSFER_PROGRESS_H_
#define SNIPWELL_TRANSFER_PROGRESS_H_

#include <cstdint>

// The copy, read or write of a part of `total` bytes begins.
void StartProgress(std::int64_t total);

// `done` bytes of it are done.
void AdvanceProgress(std::int64_t done);

// The work has ended; the line is erased if it was shown.
void EndProgress();

#endif  // SNIPWELL_TRANSFER_PROGRESS_H_
