// What the child of a run is, apart from how its streams are served: the
// program under test or the Windows launcher that starts it, under the
// prefix command (SNIPWELL_PREFIX), with the environment of the run. The
// runner (runner.cc) gives this child its standard streams.

#ifndef SNIPWELL_E2E_CHILD_COMMAND_H_
#define SNIPWELL_E2E_CHILD_COMMAND_H_

#include <string>
#include <vector>

#include "run_options.h"

namespace e2e {

// A run that the launcher starts: one with a raw command line, one of the
// Windows program without standard input or output, or one that gets
// Ctrl+C.
bool NeedsLauncher(const RunOptions& options);

// What keeps the run from starting at all, or nothing.
std::string MissingPrerequisite(const RunOptions& options);

// The child's command: the wrapper's and the prefix's words, then the
// program and its arguments, or the launcher's words with `tail_file`, the
// file that holds the rest of the program's command line; the run's copies
// (RunOptions::Copies) in place of the files of the suite.
std::vector<std::string> CommandWords(const RunOptions& options,
                                      const std::string& tail_file);

// The child's environment: the runner's own, with the run's settings (with
// the run's copies) in place of those of the same name, unless the prefix
// passes those to the program.
std::vector<std::string> ChildEnvironment(const RunOptions& options);

// True when the program under test is a Windows program, run under a prefix
// with the Windows helpers: SNIPWELL_LAUNCHER names the launcher.
bool IsWindowsProgram();

// True when the program under test is a build of the platform files of
// POSIX alone (SNIPWELL_SYSTEM=posix), run on Linux, as the suite of such a
// build says (SNIPWELL_E2E_SYSTEM=posix): it holds no file without sharing,
// checks no part against the memory left and copies nothing inside the
// system, so what a case of those tests is Linux's alone.
bool IsPosixOnlyProgram();

}  // namespace e2e

#endif  // SNIPWELL_E2E_CHILD_COMMAND_H_
