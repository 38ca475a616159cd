// The one record of a run. Every stage of the program reads and writes its
// fields; nothing else holds state that outlives a call.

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

#endif  // SNIPWELL_COMMAND_COMMAND_STATE_H_
