// The progress line on POSIX: descriptor 2, when it is the controlling
// terminal of the process and the process is in its foreground process
// group.
//
// tcgetpgrp tells both at once: it fails (ENOTTY) for a descriptor that is
// not a terminal, a pipe or a file, and for a terminal that is not the
// process's controlling terminal, and otherwise gives the terminal's
// foreground group, which a job of the shell started with "&" or sent on
// with "bg" is not. The width comes from TIOCGWINSZ, which POSIX itself does
// not name (it has tcgetwinsize since 2024) but which Linux, the BSDs, macOS
// and Solaris all have; it is read at every update, so that a window made
// narrower meanwhile gets a line that fits.
//
// The handlers of the signals that end the process, which are in place from
// the first line shown until it is erased (signal_end_posix.h), erase the
// line as well (EraseProgressFromSignal), so everything that they read is a
// volatile sig_atomic_t, and they call only async-signal-safe functions:
// write, tcgetpgrp and getpgrp.

#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "platform/progress.h"
#include "platform/retry_posix.h"
#include "platform/signal_end_posix.h"

namespace platform {

namespace {

// The width of a terminal that tells none (a serial line gives 0 columns):
// the width that terminals have had since the first of them.
constexpr int kUnknownWidth = 80;

// How many columns of the current line the progress line may cover: the
// longest text written since the line was erased. It is raised before a
// longer text is written, so that an erase that interrupts the write covers
// all of it.
volatile sig_atomic_t ShownColumns = 0;

// Set by the erase of a signal handler: no line is written again.
volatile sig_atomic_t Silenced = 0;

// A terminal that echoes control characters shows a ^C or ^\ typed during
// the work as two columns after the line, before the signal arrives; the
// erase of a signal handler covers them too.
constexpr int kEchoColumns = 2;

constexpr char kBlanks[] = "                                ";
constexpr std::size_t kBlankCount = sizeof kBlanks - 1;

// Whether the process is in the foreground process group of the terminal
// that standard error is.
bool InForeground() {
  pid_t foreground = tcgetpgrp(2);
  return foreground != -1 && foreground == getpgrp();
}

// Writes the bytes to standard error, in as many writes as it takes, and
// makes a write that a signal interrupted again. For the line itself
// (`line`) it stops once a signal's handler has erased the line meanwhile:
// the rest is then dropped. False on an error.
bool WriteError(const char* data, std::size_t length, bool line) {
  while (length > 0 && !(line && Silenced != 0)) {
    ssize_t result = RetryInterrupted([&] { return write(2, data, length); });
    if (result <= 0) return false;
    data += result;
    length -= static_cast<std::size_t>(result);
  }
  return true;
}

// The erase itself, for both callers: a carriage return, `columns` blanks
// and a carriage return.
void WriteErasure(int columns) {
  bool written = WriteError("\r", 1, false);
  for (std::size_t left = static_cast<std::size_t>(columns);
       written && left > 0;) {
    std::size_t part = left < kBlankCount ? left : kBlankCount;
    written = WriteError(kBlanks, part, false);
    left -= part;
  }
  if (written) WriteError("\r", 1, false);
}

}  // namespace

int ProgressLineWidth() {
  if (!InForeground()) return 0;
  winsize size = {};
  if (ioctl(2, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return kUnknownWidth;
  }
  return size.ws_col;
}

// The first line shown puts the signals' handler in place, which erases it
// should one of them end the process.
bool ShowProgressLine(const std::string& text) {
  if (Silenced != 0) return true;
  int columns = static_cast<int>(text.size());
  int covered = ShownColumns;
  if (covered == 0) EraseAtEndSignal(true);
  if (columns > covered) ShownColumns = columns;
  std::string line = "\r" + text;
  if (covered > columns) {
    line.append(static_cast<std::size_t>(covered - columns), ' ');
  }
  if (!WriteError(line.data(), line.size(), true)) return false;
  if (Silenced == 0) ShownColumns = columns;
  return true;
}

void EraseProgressLine() {
  int covered = ShownColumns;
  if (covered > 0 && Silenced == 0 && InForeground()) WriteErasure(covered);
  ShownColumns = 0;
  EraseAtEndSignal(false);
}

// errno is kept for the code that the signal interrupted.
void EraseProgressFromSignal() {
  int saved_errno = errno;
  int covered = ShownColumns;
  Silenced = 1;
  ShownColumns = 0;
  if (covered > 0 && InForeground()) WriteErasure(covered + kEchoColumns);
  errno = saved_errno;
}

}  // namespace platform
