// The instance of the run's record, and the end of the run. The record needs
// no construction work beyond empty strings, so it costs nothing at start-up.

#include "command/command_state.h"

#include <string>

#include "command/byte_string.h"
#include "platform/console.h"

CommandRecord CommandState;

void EndRun(int exit_code) {
  ReleaseByteString(&CommandState.PartBuffer);
  CommandState.RestText = std::string();
  platform::EndProcess(exit_code);
}
