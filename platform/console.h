// The process's standard input and output, and its end.
//
// These are the only calls through which the program reaches the console.
// Each platform implements them in its own file (console_posix.cc,
// console_win32.cc); the line rules, the output buffer and the handling of a
// failure are the program's own and live above this layer.

#ifndef SNIPWELL_PLATFORM_CONSOLE_H_
#define SNIPWELL_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <string>

namespace platform {

// A system error code: errno on POSIX, GetLastError() on Windows.
using ErrorCode = int;

// Makes the process behave as a console program. Called first of all, before
// anything else of the run happens.
void StartConsoleProgram();

enum class InputStatus { kData, kEnd, kFailed };

// Reads at most `capacity` bytes of standard input into `buffer`. kData sets
// `count` to a number above 0; kEnd means that standard input has no more
// bytes (or its pipe was closed by the writer); kFailed sets `error`.
InputStatus ReadInput(char* buffer, std::size_t capacity, std::size_t* count,
                      ErrorCode* error);

// True when standard input is a console or terminal that a person types on.
bool InputIsTyped();

enum class OutputType { kCharacterDevice, kOther, kFailed };

// Tells what standard output is. kFailed (a missing or invalid handle, or a
// type that cannot be told) sets `error`.
OutputType QueryOutputType(ErrorCode* error);

// Writes all `length` bytes to standard output. False, with `error` set, when
// the system refuses any of them.
bool WriteOutput(const char* data, std::size_t length, ErrorCode* error);

// The system's text for an error code, for the console failure diagnostic.
std::string DescribeError(ErrorCode error);

// Ends the process with the exit code. Nothing of the program runs after it.
[[noreturn]] void EndProcess(int exit_code);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_CONSOLE_H_
