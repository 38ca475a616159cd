// The end of the process by a signal while a new output stands incomplete
// under its name (where the system cannot build it unnamed, file_posix.h),
// or while the progress line is shown (progress_posix.cc):
// SIGINT (^C), SIGTERM (kill), SIGHUP (the terminal closed) and SIGQUIT (^\)
// first erase the line and remove the output, while its name still leads to
// it, and then end
// the process as they would have without the program: by their default
// action, so that the caller sees the same signal (a shell's status 130 for
// ^C). A signal that was ignored when the program started (nohup, a
// background job of a shell without job control) stays ignored. SIGKILL
// and a power cut cannot be caught: they leave the part written so far.
//
// The program has one thread, and the signals are held back in it alone.

#ifndef SNIPWELL_PLATFORM_SIGNAL_END_POSIX_H_
#define SNIPWELL_PLATFORM_SIGNAL_END_POSIX_H_

#include <string>

namespace platform {

// Keeps the four signals back until ReleaseEndSignals: one that arrives
// meanwhile waits, and is delivered by the release. Calls may be nested;
// the last release lets the signals through again.
void HoldEndSignals();
void ReleaseEndSignals();

// While the signals are held: from the release on, one of them ends the
// process only after removing `name`, if it still leads to the file open as
// `descriptor`. Everything that the handler uses is prepared here: the name
// as a C string of its own, then the descriptor.
void RemoveAtEndSignal(const std::string& name, int descriptor);

// While the signals are held: the file is no longer removed, and the four
// signals act again as they did before RemoveAtEndSignal, unless the
// progress line is still shown.
void KeepAtEndSignal();

// Tells that the progress line is shown now, or no longer: while it is, the
// four signals erase it before they end the process, on every route of a
// part. Once it is no longer shown, and no file is to be removed, they act
// again as they did before.
void EraseAtEndSignal(bool shown);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_SIGNAL_END_POSIX_H_
