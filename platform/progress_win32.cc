// The progress line on Windows: the standard error handle, when it is a
// console, which GetConsoleMode alone succeeds on (a file, a pipe and NUL
// fail it). A console has no foreground and background jobs: every process
// attached to it writes into the same window, so a console is all that the
// line needs. The width is that of the console's window, which may be
// narrower than its screen buffer; a line that fits the window never makes
// the buffer scroll sideways.
//
// The console control handler (Ctrl+C, Ctrl+Break, the window closing), in
// place from the first line shown until the line is erased, runs on a thread
// of its own while the main thread may be writing the line, and erases it
// (EraseProgressFromSignal). Both take one lock for the whole of
// their write: the erase never falls into the middle of a line, and no line
// is written after it.

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/progress.h"

namespace platform {

namespace {

// The width of a console whose window cannot be told.
constexpr int kUnknownWidth = 80;

// The lock of the three fields below. A slim reader/writer lock needs no
// set-up and no clean-up.
SRWLOCK LineLock = SRWLOCK_INIT;
// How many columns of the current line the progress line may cover: the
// longest text written since the line was erased.
int ShownColumns = 0;
// Set by the erase of the control handler: no line is written again.
bool Silenced = false;

// The standard error handle when it is a console, or null.
HANDLE ErrorConsole() {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == INVALID_HANDLE_VALUE || error == nullptr ||
      GetConsoleMode(error, &mode) == 0) {
    return nullptr;
  }
  return error;
}

// WriteFile may store fewer bytes than asked; one that stores nothing and
// reports no error counts as a failure, as it would repeat forever.
bool WriteConsoleBytes(HANDLE console, const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t length = bytes.size();
  while (length > 0) {
    DWORD written = 0;
    if (WriteFile(console, data, static_cast<DWORD>(length), &written,
                  nullptr) == 0 ||
        written == 0) {
      return false;
    }
    data += written;
    length -= written;
  }
  return true;
}

// The erase, under the lock: a carriage return, blanks over the line and a
// carriage return, written where the line is still to be seen.
void EraseLocked() {
  HANDLE console = ErrorConsole();
  if (ShownColumns > 0 && !Silenced && console != nullptr) {
    WriteConsoleBytes(
        console,
        "\r" + std::string(static_cast<std::size_t>(ShownColumns), ' ') + "\r");
  }
  ShownColumns = 0;
}

// The console control handler while the line is shown: it erases the line
// and hands the event on (FALSE) to the next handler, the system's own, which
// ends the process. The file layer's handler of a new output (file_win32.cc)
// erases it as well; the second erase writes nothing.
BOOL WINAPI EraseByControlEvent(DWORD) {
  EraseProgressFromSignal();
  return FALSE;
}

}  // namespace

int ProgressLineWidth() {
  HANDLE console = ErrorConsole();
  if (console == nullptr) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (GetConsoleScreenBufferInfo(console, &info) == 0) return kUnknownWidth;
  int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 0 ? width : kUnknownWidth;
}

// The first line shown puts the control handler in place, outside the lock
// that the handler takes.
bool ShowProgressLine(const std::string& text) {
  AcquireSRWLockExclusive(&LineLock);
  const bool first = ShownColumns == 0 && !Silenced;
  ReleaseSRWLockExclusive(&LineLock);
  if (first) SetConsoleCtrlHandler(EraseByControlEvent, TRUE);
  AcquireSRWLockExclusive(&LineLock);
  HANDLE console = ErrorConsole();
  bool written = Silenced || console != nullptr;
  if (!Silenced && console != nullptr) {
    int columns = static_cast<int>(text.size());
    std::string line = "\r" + text;
    if (ShownColumns > columns) {
      line.append(static_cast<std::size_t>(ShownColumns - columns), ' ');
    }
    if (columns > ShownColumns) ShownColumns = columns;
    written = WriteConsoleBytes(console, line);
    if (written) ShownColumns = columns;
  }
  ReleaseSRWLockExclusive(&LineLock);
  return written;
}

void EraseProgressLine() {
  AcquireSRWLockExclusive(&LineLock);
  EraseLocked();
  ReleaseSRWLockExclusive(&LineLock);
  SetConsoleCtrlHandler(EraseByControlEvent, FALSE);
}

void EraseProgressFromSignal() {
  AcquireSRWLockExclusive(&LineLock);
  EraseLocked();
  Silenced = true;
  ReleaseSRWLockExclusive(&LineLock);
}

}  // namespace platform
