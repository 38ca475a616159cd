// The raw command line of the Windows program, as the launcher
// (e2e/windows/launcher_win32.cc) gives it: a Windows program gets one text
// after its name and splits it itself, so the tests that check that
// splitting, and every run that needs the launcher, hand the launcher the
// exact bytes in a file.

#ifndef SNIPWELL_E2E_RAW_COMMAND_LINE_H_
#define SNIPWELL_E2E_RAW_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The launcher's command: the launcher (SNIPWELL_LAUNCHER), its options for
// a null standard input or output handle and for Ctrl+C once the file
// `control_c_file` exists (none when it is empty), the program under test
// (SNIPWELL_PROGRAM), and the file that holds the rest of the program's
// command line.
std::vector<std::string> LauncherWords(bool no_input, bool no_output,
                                       const std::string& control_c_file,
                                       const std::string& tail_file);

// Writes into the file at `path` what the launcher puts after the program's
// name: one space, then `raw` when it is given, otherwise the arguments
// quoted so that the program's own splitting takes them apart again. False,
// with the reason in `failure`, when an argument cannot be written so (it
// holds a double quote or a NUL byte) or the file cannot be written.
bool WriteCommandTail(const std::vector<std::string>& arguments,
                      const std::optional<std::string>& raw,
                      const std::string& path, std::string* failure);

}  // namespace e2e

#endif  // SNIPWELL_E2E_RAW_COMMAND_LINE_H_
