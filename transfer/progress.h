// The progress line of long work: how far the copy, the read or the write of
// a part has come, shown on standard error while the work lasts long enough
// to be watched. The stages that move a part call the three operations
// below; the line appears only when standard error is a terminal in whose
// foreground the program runs (platform/progress.h), once the work has run
// for more than a second, is updated at most four times a second, and is
// erased again by EndProgress, which comes before the next message.

#ifndef SNIPWELL_TRANSFER_PROGRESS_H_
#define SNIPWELL_TRANSFER_PROGRESS_H_

#include <cstdint>
#include <string>

// The copy, read or write of a part of `total` bytes begins.
void StartProgress(std::int64_t total);

// `done` bytes of the part have been moved; shows or updates the line when it
// is due.
void AdvanceProgress(std::int64_t done);

// The work has ended, well or not: the line is erased if it is shown.
void EndProgress();

// The text of the line after `done` bytes of `total` in `seconds`, at most
// `width` characters wide: the bytes done of the part, the percentage, the
// rate and the time left, as many of them as fit. Empty when not even the
// percentage fits.
std::string ProgressText(std::int64_t done, std::int64_t total, double seconds,
                         int width);

#endif  // SNIPWELL_TRANSFER_PROGRESS_H_
