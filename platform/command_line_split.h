// Splitting a raw command line, one text for the whole line as Windows hands
// it over, into the arguments after the program's name. The rules are the
// program's own and need nothing of Windows but the step from one character
// to the next, which the caller passes in; so this lives apart from the
// Windows calls and is built on every platform.

#ifndef SNIPWELL_PLATFORM_COMMAND_LINE_SPLIT_H_
#define SNIPWELL_PLATFORM_COMMAND_LINE_SPLIT_H_

#include <string>
#include <vector>

namespace platform {

// Steps from the character that starts at `character` (never the terminating
// NUL) to the start of the next one, as CharNextA does: past both bytes of a
// double-byte character of the ANSI code page, past one byte otherwise.
using NextCharacterStep = const char* (*)(const char* character);

// Splits the NUL-terminated raw command line:
//
//   - a blank is any byte from 1 to 32;
//   - before each argument, blanks are skipped, and so is a pair of double
//     quotes, after which the blanks are skipped again;
//   - an argument runs to the next blank outside double quotes or to the end
//     of the line; a double quote opens or closes a quoted stretch, inside
//     which blanks belong to the argument, and is itself left out;
//   - the backslash is an ordinary character: there are no escapes;
//   - the first argument is the program's name and is dropped, and the list
//     ends at the first argument that comes out empty: at the end of the
//     line, after nothing or after a lone double quote at its very end.
//
// The line is scanned character by character with `next_character`, so the
// second byte of a double-byte character never counts as a blank or a double
// quote. A null `raw` gives no arguments.
std::vector<std::string> SplitCommandLine(const char* raw,
                                          NextCharacterStep next_character);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_COMMAND_LINE_SPLIT_H_
