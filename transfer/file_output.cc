// The file output. An existing file is replaced only after the answer "yes";
// the file is then created or emptied without sharing, written straight from
// PartBuffer and closed before the result is printed.
//
//   situation                         printed                    the file
//   --------------------------------  -------------------------  ---------
//   exists, answer is not "yes"       ABORTED: Existing ...      untouched
//   cannot be created or emptied      ERROR: Could not write ..  untouched
//   write or close stores less        ERROR: Could not write ..  partial
//   exclusion taken back meanwhile    ERROR: Could not write ..  unknown
//   removed while it was written      ERROR: Could not write ..  gone
//   moved away while it was written   ERROR: Could not write ..  elsewhere
//   every byte stored                 Done.                      the part

#include "transfer/file_output.h"

#include <cstddef>
#include <string>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/existing_file.h"
#include "command/line_console.h"
#include "command/tokenizer.h"
#include "platform/file.h"

namespace {

bool ConfirmOverwrite() {
  const std::string& name = CommandState.OutputFileName;
  PrintLine("The output file \"" + name + "\" already exists.");
  PrintLine("Type YES if you want to overwrite it.");
  if (ReadAnswer() == "yes") return true;
  PrintLine("ABORTED: Existing output file \"" + name + "\" not overwritten");
  return false;
}

// Writes the part and closes the file. The part is not known to be stored,
// and the write counts as failed, when another process may have written to
// the file meanwhile, when its name no longer leads to it, or when the close
// reports lost data.
bool StorePart() {
  const ByteString& part = CommandState.PartBuffer;
  std::size_t written = 0;
  bool stored = platform::WriteBytes(CommandState.OutputStream, part.Data,
                                     part.Length, &written) &&
                written == part.Length &&
                platform::ExclusionHeld(CommandState.OutputStream) &&
                platform::FileHasName(CommandState.OutputFileName,
                                      CommandState.OutputStream);
  bool closed = platform::CloseFile(CommandState.OutputStream);
  CommandState.OutputStream = platform::kNoFile;
  return stored && closed;
}

}  // namespace

void WritePartToFile() {
  const std::string& name = CommandState.OutputFileName;
  if (IsExistingOutputFile(name) && !ConfirmOverwrite()) return;
  if (platform::CreateExclusiveForWriting(name, &CommandState.OutputStream) &&
      StorePart()) {
    PrintLine("Done.");
    return;
  }
  PrintLine("ERROR: Could not write to \"" + name + "\"!");
}
