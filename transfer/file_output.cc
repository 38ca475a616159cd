// The file output. An existing file is replaced only after the answer "yes";
// the file is then created or emptied without sharing, written straight from
// PartBuffer and closed before the result is printed. A part that extraction
// left in the source for a new file is copied there by the system instead,
// while both files are held, and falls back to PartBuffer where the system
// cannot copy between the two. A new output stands under its name only once
// it is complete (platform::CreateNewFile): on Linux it is unnamed until
// then.
//
//   situation                         printed                    the file
//   --------------------------------  -------------------------  ---------
//   exists, answer is not "yes"       ABORTED: Existing ...      untouched
//   cannot be created or emptied      ERROR: Could not write ..  untouched
//   write or close stores less        ERROR: Could not write ..  partial
//   new and unnamed, and a write or   ERROR: Could not write ..  none
//     a check failed
//   exclusion taken back meanwhile    ERROR: Could not write ..  unknown
//   removed while it was written      ERROR: Could not write ..  gone
//   moved away while it was written   ERROR: Could not write ..  elsewhere
//   new, the source failed or its     ERROR: Could not read ...  removed
//     exclusion was taken back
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
#include "platform/file_copy.h"
#include "transfer/extract.h"

namespace {

using platform::CopyOutcome;

bool ConfirmOverwrite() {
  const std::string& name = CommandState.OutputFileName;
  PrintLine("The output file \"" + name + "\" already exists.");
  PrintLine("Type YES if you want to overwrite it.");
  if (ReadAnswer() == "yes") return true;
  PrintLine("ABORTED: Existing output file \"" + name + "\" not overwritten");
  return false;
}

bool WriteBuffer() {
  const ByteString& part = CommandState.PartBuffer;
  std::size_t written = 0;
  return platform::WriteBytes(CommandState.OutputStream, part.Data, part.Length,
                              &written) &&
         written == part.Length;
}

// Closes the output, into which the part has gone if `filled`. The part is
// not known to be stored, and the write counts as failed, when another
// process may have written to the file meanwhile, when its name no longer
// leads to it, or when the close reports lost data.
bool KeepOutput(bool filled) {
  bool stored = filled && platform::ExclusionHeld(CommandState.OutputStream) &&
                platform::FileHasName(CommandState.OutputFileName,
                                      CommandState.OutputStream);
  bool closed = platform::CloseFile(CommandState.OutputStream);
  CommandState.OutputStream = platform::kNoFile;
  return stored && closed;
}

// Closes a new output as KeepOutput closes an existing one; the part stands
// under the name only once every check has passed.
bool KeepNewOutput(bool filled) {
  bool kept = platform::KeepNewFile(CommandState.OutputFileName,
                                    CommandState.OutputStream, filled);
  CommandState.OutputStream = platform::kNoFile;
  return kept;
}

void FailWrite() {
  PrintLine("ERROR: Could not write to \"" + CommandState.OutputFileName +
            "\"!");
}

void CloseSource() {
  platform::CloseFile(CommandState.SourceStream);
  CommandState.SourceStream = platform::kNoFile;
}

// Fills the new output from the source: copied by the system, or where it
// cannot copy between these two files, read into PartBuffer (under the rule
// of memory of any part that is read) and written from there.
CopyOutcome FillFromSource() {
  CopyOutcome outcome = platform::CopyFileRange(
      CommandState.SourceStream, CommandState.PartOffset,
      static_cast<std::size_t>(CommandState.ByteCount),
      CommandState.OutputStream);
  if (outcome != CopyOutcome::kNotSupported) return outcome;
  if (!ReadPart()) return CopyOutcome::kSourceFailed;
  return WriteBuffer() ? CopyOutcome::kCopied : CopyOutcome::kOutputFailed;
}

// Copies the part that extraction left in the source into the new output.
// The source stays held until the copy has ended; if it could not be read
// whole, or its exclusion was taken back so that it may have changed, the
// result is what a failed read gives, and the new output is removed again.
void CopyPartFromSource() {
  const std::string& name = CommandState.OutputFileName;
  if (!platform::CreateNewFile(name, &CommandState.OutputStream)) {
    CloseSource();
    FailWrite();
    return;
  }
  CopyOutcome outcome = FillFromSource();
  bool source_sound = outcome != CopyOutcome::kSourceFailed &&
                      platform::ExclusionHeld(CommandState.SourceStream);
  CloseSource();
  if (!source_sound) {
    platform::DiscardNewFile(name, CommandState.OutputStream);
    CommandState.OutputStream = platform::kNoFile;
    FailRead();
  } else if (KeepNewOutput(outcome == CopyOutcome::kCopied)) {
    PrintLine("Done.");
  } else {
    FailWrite();
  }
}

}  // namespace

void WritePartToFile() {
  if (CommandState.SourceStream != platform::kNoFile) {
    CopyPartFromSource();
    return;
  }
  const std::string& name = CommandState.OutputFileName;
  bool exists = IsExistingOutputFile(name);
  if (exists && !ConfirmOverwrite()) return;
  bool done = exists
                  ? platform::CreateExclusiveForWriting(
                        name, &CommandState.OutputStream) &&
                        KeepOutput(WriteBuffer())
                  : platform::CreateNewFile(name, &CommandState.OutputStream) &&
                        KeepNewOutput(WriteBuffer());
  if (done) {
    PrintLine("Done.");
    return;
  }
  FailWrite();
}
