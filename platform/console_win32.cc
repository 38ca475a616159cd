// The console on Windows: the standard handles, read and written with
// ReadFile and WriteFile. Whether standard input is a console, a file or a
// pipe, the bytes are taken as they come.

#include <windows.h>

#include <string>

#include "platform/console.h"

namespace platform {

namespace {

// GetStdHandle gives INVALID_HANDLE_VALUE when it fails, and also when that
// is the value that the process was given; it gives a null handle when the
// process has no such standard handle. All three are console failures, and
// only the first sets an error code of its own.
bool StandardHandle(DWORD which, HANDLE* handle, ErrorCode* error) {
  SetLastError(ERROR_SUCCESS);
  *handle = GetStdHandle(which);
  if (*handle != INVALID_HANDLE_VALUE && *handle != nullptr) return true;
  DWORD last_error = GetLastError();
  *error = static_cast<ErrorCode>(
      last_error != ERROR_SUCCESS ? last_error : ERROR_INVALID_HANDLE);
  return false;
}

// GetConsoleMode succeeds only on a console handle.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// One request, a read or a write, moves at most this many bytes. Consoles
// before Windows 8 serve both from a shared heap of 64 KiB and refuse a
// larger request with ERROR_NOT_ENOUGH_MEMORY; for a file or a pipe the
// split costs nothing.
constexpr std::size_t kLargestRequest = std::size_t{32} * 1024;

// A read of a console that Ctrl+C or Ctrl+Break interrupts comes back with
// ERROR_OPERATION_ABORTED, while the system's default handler ends the
// process on a thread of its own. The read is repeated after this pause, so
// that the handler, not the program, decides how the run ends.
constexpr DWORD kInterruptedReadPause = 100;

}  // namespace

// No dialog box may ever stop the program: neither for a drive without a
// disk, nor for a file that cannot be found, nor after a crash. Its errors
// are reported on standard output, or by the exit code alone.
void StartConsoleProgram() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
}

InputStatus ReadInput(char* buffer, std::size_t capacity, std::size_t* count,
                      ErrorCode* error) {
  HANDLE input;
  if (!StandardHandle(STD_INPUT_HANDLE, &input, error)) {
    return InputStatus::kFailed;
  }
  // A smaller read than the caller could take: the rest comes with the
  // next call.
  DWORD request = static_cast<DWORD>(
      capacity < kLargestRequest ? capacity : kLargestRequest);
  for (;;) {
    DWORD received = 0;
    // A successful read of no bytes sets no error of its own, except after
    // an interruption; the stale code of an earlier call must not count.
    SetLastError(ERROR_SUCCESS);
    bool read = ReadFile(input, buffer, request, &received, nullptr) != 0;
    DWORD last_error = GetLastError();
    if (read && received > 0) {
      *count = received;
      return InputStatus::kData;
    }
    if (last_error == ERROR_OPERATION_ABORTED && IsConsole(input)) {
      Sleep(kInterruptedReadPause);
      continue;
    }
    // The writer of a pipe has closed it: that is the end of the input.
    if (read || last_error == ERROR_BROKEN_PIPE) return InputStatus::kEnd;
    *error = static_cast<ErrorCode>(last_error);
    return InputStatus::kFailed;
  }
}

// Only a console is typed on, and only a console reports its mode. NUL and
// the serial ports are character devices as well, but what they deliver is
// data: a byte 26 from them is an ordinary byte. A missing handle is no
// typist either; its reads will fail.
bool InputIsTyped() {
  HANDLE input;
  ErrorCode ignored = 0;
  if (!StandardHandle(STD_INPUT_HANDLE, &input, &ignored)) return false;
  return IsConsole(input);
}

// FILE_TYPE_UNKNOWN is a failure of the call when GetLastError tells one, and
// otherwise a handle of a type that cannot be told: either way standard
// output cannot be used. FILE_TYPE_REMOTE is not used by the system and is
// taken like a file.
OutputType QueryOutputType(ErrorCode* error) {
  HANDLE output;
  if (!StandardHandle(STD_OUTPUT_HANDLE, &output, error)) {
    return OutputType::kFailed;
  }
  SetLastError(ERROR_SUCCESS);
  DWORD type = GetFileType(output);
  if (type == FILE_TYPE_UNKNOWN) {
    DWORD last_error = GetLastError();
    *error = static_cast<ErrorCode>(
        last_error != ERROR_SUCCESS ? last_error : ERROR_NOT_SUPPORTED);
    return OutputType::kFailed;
  }
  return type == FILE_TYPE_CHAR ? OutputType::kCharacterDevice
                                : OutputType::kOther;
}

// WriteFile may store fewer bytes than asked for (a console, a pipe in
// non-blocking mode), so it is repeated until everything is out. A write
// that stores nothing and reports no error would repeat forever, and counts
// as a failure.
bool WriteOutput(const char* data, std::size_t length, ErrorCode* error) {
  HANDLE output;
  if (!StandardHandle(STD_OUTPUT_HANDLE, &output, error)) return false;
  while (length > 0) {
    DWORD request =
        static_cast<DWORD>(length < kLargestRequest ? length : kLargestRequest);
    DWORD written = 0;
    if (WriteFile(output, data, request, &written, nullptr) == 0) {
      *error = static_cast<ErrorCode>(GetLastError());
      return false;
    }
    if (written == 0) {
      *error = ERROR_WRITE_FAULT;
      return false;
    }
    data += written;
    length -= written;
  }
  return true;
}

// The system's text ends in CR LF and may span several lines; the diagnostic
// is one line, so every line break becomes a space and the end is trimmed.
std::string DescribeError(ErrorCode error) {
  char text[512];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  std::string description;
  if (length == 0) {
    description = "Unknown error";
  } else {
    description.assign(text, length);
    for (char& character : description) {
      if (character == '\r' || character == '\n') character = ' ';
    }
    std::size_t end = description.find_last_not_of(' ');
    description.erase(end == std::string::npos ? 0 : end + 1);
  }
  return description + " (error " + std::to_string(static_cast<DWORD>(error)) +
         ")";
}

void EndProcess(int exit_code) { ExitProcess(static_cast<UINT>(exit_code)); }

}  // namespace platform
