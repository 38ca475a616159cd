// The test harness over the fake platform. It resets the program's
// process-long records, the run's, the line console's and the progress
// line's, in place of a new process, and catches the fake's end of the
// process.

#include "test/run_program.h"

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/driver.h"
#include "command/line_console_state.h"
#include "test/fake_platform.h"
#include "transfer/progress_state.h"

namespace harness {

void ResetProcess() {
  // The part's memory goes back to the fake that counts it, before the fake
  // starts afresh.
  ReleaseByteString(&CommandState.PartBuffer);
  fake::Fake = fake::Platform();
  ConsoleState = ConsoleRecord();
  CommandState = CommandRecord();
  ProgressState = ProgressRecord();
}

int RunToEnd(const std::vector<std::string>& arguments) {
  try {
    RunProgram(arguments);
  } catch (const fake::ProcessEnded& end) {
    return end.ExitCode;
  }
}

}  // namespace harness
