// The line console: the program's console operations, in lines of text over
// the standard input and output of platform/console.h. Every message, prompt,
// page and answer of the program passes through these three calls, and a
// failure of the console in any of them ends the run with exit code 1.

#ifndef SNIPWELL_COMMAND_LINE_CONSOLE_H_
#define SNIPWELL_COMMAND_LINE_CONSOLE_H_

#include <string>
#include <string_view>

// Writes the text's bytes unchanged, then CR LF, on standard output.
void PrintLine(std::string_view text);

// Reads one line of standard input into `line`, without its terminator. At the
// end of input the line is empty.
void InputLine(std::string* line);

// Reads one line of standard input and discards it.
void SkipLine();

// Hands all pending output to the system. A failure ends the run as every
// console failure does.
void WritePendingOutput();

// Ends the run as a console failure when the command text, an answer line
// or a message cannot be held in memory.
[[noreturn]] void FailOutOfMemory();

#endif  // SNIPWELL_COMMAND_LINE_CONSOLE_H_
