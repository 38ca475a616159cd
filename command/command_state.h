// The one record of a run. Every stage of the program reads and writes its
// fields. The only other state that outlives a call is the line console's:
// its buffers and what it has learnt of the standard handles
// (command/line_console_state.h).

#ifndef SNIPWELL_COMMAND_COMMAND_STATE_H_
#define SNIPWELL_COMMAND_COMMAND_STATE_H_

#include <cstdint>
#include <string>

#include "command/byte_string.h"
#include "platform/file.h"

struct CommandRecord {
  // The command as joined or typed; later each keyword or amount token that
  // the parser examines, and each answer line as typed.
  std::string CommandText;
  std::string SourceFileName;
  std::string OutputFileName;
  // What is left of the command for the tokenizer to take.
  std::string RestText;
  // The part that is copied.
  ByteString PartBuffer;
  // Every field starts with its zero value, as in a fresh process; the driver
  // then starts the run with FromBeginning set.
  bool WriteToFile = false;
  bool FromBeginning = false;
  bool CommandFailed = false;
  std::int32_t ByteCount = 0;
  // The amount as typed in the command, before the unit is applied.
  double Amount = 0;
  platform::FileHandle SourceStream = platform::kNoFile;
  platform::FileHandle OutputStream = platform::kNoFile;
};

extern CommandRecord CommandState;

// The end-of-run step, on every way out of the process: gives back the part
// and the rest of the command. The other fields end with the process.
void ReleaseCommandState();

#endif  // SNIPWELL_COMMAND_COMMAND_STATE_H_
