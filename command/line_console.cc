// The line console: line output with CR LF, buffered unless standard output is
// a character device, and line input through a buffer of our own.
//
// Input rules, for every read of a line:
//
//   bytes                         line        afterwards
//   ----------------------------  ----------  ---------------------------
//   text LF                       text        the next line follows
//   text CR LF                    text        the next line follows
//   te CR xt LF                   text        (every CR is dropped)
//   text, then end of input       text        at the end of input
//   end of input                  empty       at the end of input
//   byte 26 first, typed console  empty       at the end of input
//
// Once input is at its end, every later read returns at once with an empty
// line. A console failure ends the process through the platform, with one
// diagnostic line and exit code 1; the console knows nothing of the stages
// above it, and what the run's record holds goes back to the system with the
// process. After a read error (or a text that does not fit in memory) the
// pending output is written before the line; after a failure of standard
// output (a write error, or an output that cannot be used at all) it is
// dropped, and the line is most likely lost as well.

#include "command/line_console.h"

#include <cstddef>
#include <cstring>

#include "command/line_console_state.h"
#include "platform/console.h"

ConsoleRecord ConsoleState;

namespace {

constexpr std::size_t kOutputCapacity = std::size_t{64} * 1024;
constexpr std::size_t kInputCapacity = std::size_t{64} * 1024;
constexpr char kEndOfInputMark = 26;

// The buffers, whose fill counts are in ConsoleState. They live in
// zero-filled static storage, so they cost nothing at start-up.
char OutputBuffer[kOutputCapacity];
char InputBuffer[kInputCapacity];

// Hands the pending output to the system. It counts as written either way.
bool FlushOutput(platform::ErrorCode* error) {
  std::size_t length = ConsoleState.OutputFill;
  ConsoleState.OutputFill = 0;
  return length == 0 || platform::WriteOutput(OutputBuffer, length, error);
}

// Ends the run after a failure of standard input or output. What is pending
// goes out first unless the output itself has failed.
[[noreturn]] void FailConsoleWith(const std::string& reason,
                                  bool output_failed) {
  platform::ErrorCode ignored = 0;
  if (output_failed) {
    ConsoleState.OutputFill = 0;
  } else {
    FlushOutput(&ignored);
  }
  std::string line = "Console failure: " + reason + "\r\n";
  // When standard output itself has failed this is lost as well, and the exit
  // code is the only trace of the failure.
  platform::WriteOutput(line.data(), line.size(), &ignored);
  platform::EndProcess(1);
}

[[noreturn]] void FailConsole(const char* what, platform::ErrorCode error,
                              bool output_failed) {
  FailConsoleWith(std::string(what) + ": " + platform::DescribeError(error),
                  output_failed);
}

void LearnOutputType() {
  platform::ErrorCode error = 0;
  platform::OutputType type = platform::QueryOutputType(&error);
  if (type == platform::OutputType::kFailed) {
    FailConsole("standard output cannot be used", error, true);
  }
  ConsoleState.OutputIsCharDevice =
      type == platform::OutputType::kCharacterDevice;
  ConsoleState.OutputTypeKnown = true;
}

void LearnInputType() {
  ConsoleState.InputIsConsole = platform::InputIsTyped();
  ConsoleState.InputTypeKnown = true;
}

void AppendOutput(const char* data, std::size_t length) {
  while (length > 0) {
    if (ConsoleState.OutputFill == kOutputCapacity) WritePendingOutput();
    std::size_t part = kOutputCapacity - ConsoleState.OutputFill;
    if (part > length) part = length;
    std::memcpy(OutputBuffer + ConsoleState.OutputFill, data, part);
    ConsoleState.OutputFill += part;
    data += part;
    length -= part;
  }
}

// Refills the empty input buffer. False at the end of input.
bool FillInput() {
  if (ConsoleState.InputEnded) return false;
  std::size_t count = 0;
  platform::ErrorCode error = 0;
  platform::InputStatus status =
      platform::ReadInput(InputBuffer, kInputCapacity, &count, &error);
  if (status == platform::InputStatus::kFailed) {
    FailConsole("reading standard input failed", error, false);
  }
  if (status == platform::InputStatus::kEnd) {
    ConsoleState.InputEnded = true;
    return false;
  }
  ConsoleState.InputStart = 0;
  ConsoleState.InputFill = count;
  return true;
}

bool IsEndOfInputMark(char first_byte) {
  if (!ConsoleState.InputTypeKnown) LearnInputType();
  return ConsoleState.InputIsConsole && first_byte == kEndOfInputMark;
}

// Appends the bytes of [begin, end) to the line, leaving out every CR. A
// skipped line (nullptr) is not stored at all, however long it is.
void AppendWithoutReturns(std::string* line, const char* begin,
                          const char* end) {
  if (line == nullptr) return;
  while (begin < end) {
    const char* found =
        static_cast<const char*>(std::memchr(begin, '\r', end - begin));
    if (found == nullptr) {
      line->append(begin, end);
      return;
    }
    line->append(begin, found);
    begin = found + 1;
  }
}

// Reads one line into `line`, or past it when `line` is nullptr.
void ReadLine(std::string* line) {
  if (line != nullptr) line->clear();
  ConsoleRecord& console = ConsoleState;
  bool at_line_start = true;
  for (;;) {
    if (console.InputStart == console.InputFill && !FillInput()) return;
    if (at_line_start && IsEndOfInputMark(InputBuffer[console.InputStart])) {
      console.InputEnded = true;
      console.InputStart = console.InputFill = 0;
      return;
    }
    at_line_start = false;
    const char* begin = InputBuffer + console.InputStart;
    const char* end = InputBuffer + console.InputFill;
    const char* newline =
        static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    AppendWithoutReturns(line, begin, newline != nullptr ? newline : end);
    if (newline != nullptr) {
      console.InputStart = static_cast<std::size_t>(newline - InputBuffer) + 1;
      return;
    }
    console.InputStart = console.InputFill;
  }
}

}  // namespace

void FailOutOfMemory() {
  FailConsoleWith("out of memory for the text of the command", false);
}

void WritePendingOutput() {
  platform::ErrorCode error = 0;
  if (!FlushOutput(&error)) {
    FailConsole("writing standard output failed", error, true);
  }
}

void PrintLine(std::string_view text) {
  if (!ConsoleState.OutputTypeKnown) LearnOutputType();
  AppendOutput(text.data(), text.size());
  AppendOutput("\r\n", 2);
  if (ConsoleState.OutputIsCharDevice) WritePendingOutput();
}

void InputLine(std::string* line) { ReadLine(line); }

void SkipLine() { ReadLine(nullptr); }
