// The progress line of long work, on standard error: one line of plain text
// that is written over and over in place, with a carriage return and blanks
// and nothing else (no escape sequences), and erased again before the
// program prints its next message, so that the screen ends as it would
// without it. Standard output is never touched.
//
// The line belongs only on a terminal that a person watches the program on:
// standard error must be a terminal (a console on Windows), and on POSIX the
// process must be in the terminal's foreground process group, so that a
// background job (started with "&", or sent there with ^Z and "bg") writes
// nothing into the lines of whatever runs in the foreground. A pipe, a file
// or a null device never gets it. Each platform implements it in its own
// file (progress_posix.cc, progress_win32.cc); when the line is due and what
// it says are the program's own (transfer/progress.h).

#ifndef SNIPWELL_PLATFORM_PROGRESS_H_
#define SNIPWELL_PLATFORM_PROGRESS_H_

#include <string>

namespace platform {

// The width in columns of the terminal that standard error is, when a
// progress line may be shown there now; 0 when none may: standard error is
// not a terminal, or the process is not in its foreground. A terminal that
// does not tell its width counts as 80 columns wide.
int ProgressLineWidth();

// Writes `text` as the progress line in place of the one shown before: a
// carriage return, the text, and blanks over what the line before had beyond
// it. The text is printable ASCII, narrower than the width, without a line
// break. False when standard error refused the write; what it took may be
// on the screen, and EraseProgressLine covers it.
bool ShowProgressLine(const std::string& text);

// Erases the line shown: a carriage return, blanks over it, and a carriage
// return, so that the next text is written from the start of the line. It is
// written only while the process is in the terminal's foreground (the line
// is then still where the cursor is); either way no line counts as shown
// afterwards. Nothing is written when none is shown.
void EraseProgressLine();

// EraseProgressLine for the handlers of the signals that end the process (on
// Windows, the console control handler, which runs on a thread of its own):
// it is async-signal-safe, and no line is shown again afterwards, so that a
// line that the interrupted program was writing cannot come back after it.
void EraseProgressFromSignal();

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_PROGRESS_H_
