// What the line console keeps from one call to the next: how far its buffers
// are filled and what it has learnt of the standard handles. Only
// line_console.cc works on it; the rest of the program goes through the
// operations of line_console.h. The buffers themselves stay inside
// line_console.cc: their bytes mean nothing beyond the fill counts here.

#ifndef SNIPWELL_COMMAND_LINE_CONSOLE_STATE_H_
#define SNIPWELL_COMMAND_LINE_CONSOLE_STATE_H_

#include <cstddef>

struct ConsoleRecord {
  // The output not yet handed to the system: the first OutputFill bytes of
  // the output buffer.
  std::size_t OutputFill = 0;
  bool OutputTypeKnown = false;
  bool OutputIsCharDevice = false;
  // The input read from the system but not yet taken as lines: the bytes of
  // the input buffer from InputStart to InputFill.
  std::size_t InputStart = 0;
  std::size_t InputFill = 0;
  bool InputEnded = false;
  bool InputTypeKnown = false;
  bool InputIsConsole = false;
};

// Zero-filled static storage, as every field starts with its zero value: it
// costs nothing at start-up.
extern ConsoleRecord ConsoleState;

#endif  // SNIPWELL_COMMAND_LINE_CONSOLE_STATE_H_
