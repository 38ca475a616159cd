// The file output. An existing file is replaced only after the answer "yes";
// the file is then emptied without sharing and filled from PartBuffer, or
// from the aside file that extraction made, and closed before the result is
// printed. A new file is filled from PartBuffer, or copied into by the system
// from the source that extraction left open, while both files are held; it
// gets its name only when it is complete (platform::KeepNewFile), and a copy
// that the system cannot make between the two files goes through memory.
//
//   situation                         printed                    the file
//   --------------------------------  -------------------------  ---------
//   exists, answer is not "yes"       ABORTED: Existing ...      untouched
//   cannot be created or emptied      ERROR: Could not write ..  untouched
//   write, copy or close stores less  ERROR: Could not write ..  partial,
//                                                                or no new
//                                                                file
//   exclusion taken back meanwhile    ERROR: Could not write ..  unknown
//   removed while it was written      ERROR: Could not write ..  gone
//   moved away while it was written   ERROR: Could not write ..  elsewhere
//   new, the source failed or its     ERROR: Could not read ...  none
//     exclusion was taken back
//   every byte stored                 Done.                      the part

#include "transfer/file_output.h"

#include <cstddef>
#include <string>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/line_console.h"
#include "command/tokenizer.h"
#include "platform/file.h"
#include "platform/file_copy.h"
#include "transfer/extract.h"
#include "transfer/part_copy.h"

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
  return WriteInPieces(CommandState.OutputStream, part.Data, part.Length,
                       &written);
}

CopyOutcome Written(bool written) {
  return written ? CopyOutcome::kCopied : CopyOutcome::kOutputFailed;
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

void FailWrite() {
  PrintLine("ERROR: Could not write to \"" + CommandState.OutputFileName +
            "\"!");
}

void CloseStream(platform::FileHandle* file) {
  if (*file == platform::kNoFile) return;
  platform::CloseFile(*file);
  *file = platform::kNoFile;
}

// Fills the new output from the source: copied by the system, or where it
// cannot copy between these two files, read into PartBuffer (under the rule
// of memory of any part that is read) and written from there. A refused copy
// may have moved the output's position (to where the source's first data
// lies), so the write begins at the start again.
CopyOutcome FillFromSource() {
  CopyOutcome outcome =
      CopyPart(CommandState.SourceStream, CommandState.PartOffset,
               CommandState.ByteCount, CommandState.OutputStream);
  if (outcome != CopyOutcome::kNotSupported) return outcome;
  if (!ReadPart()) return CopyOutcome::kSourceFailed;
  if (!platform::MoveFilePointer(CommandState.OutputStream, 0, false)) {
    return CopyOutcome::kOutputFailed;
  }
  return Written(WriteBuffer());
}

// Fills the new output, from the source that extraction left open or from
// PartBuffer.
CopyOutcome FillNewOutput() {
  if (CommandState.PartRoute == Route::kCopyToNewFile) return FillFromSource();
  return Written(WriteBuffer());
}

// Makes the new output and fills it. The source, where it is still open,
// stays held until the output is full; if it could not be read whole, or
// its exclusion was taken back so that it may have changed, the result is
// what a failed read gives, and the new output goes again.
void WriteNewOutput() {
  const std::string& name = CommandState.OutputFileName;
  if (!platform::CreateNewFile(name, &CommandState.OutputStream)) {
    CloseStream(&CommandState.SourceStream);
    FailWrite();
    return;
  }
  CopyOutcome outcome = FillNewOutput();
  bool source_sound = outcome != CopyOutcome::kSourceFailed &&
                      (CommandState.PartRoute != Route::kCopyToNewFile ||
                       platform::ExclusionHeld(CommandState.SourceStream));
  CloseStream(&CommandState.SourceStream);
  platform::FileHandle output = CommandState.OutputStream;
  CommandState.OutputStream = platform::kNoFile;
  if (!source_sound) {
    platform::DiscardNewFile(name, output);
    FailRead();
  } else if (platform::KeepNewFile(name, output,
                                   outcome == CopyOutcome::kCopied)) {
    PrintLine("Done.");
  } else {
    FailWrite();
  }
}

// Fills the emptied output from the aside file, which is a regular file of
// the output's own file system, as the output is: the system copies between
// the two, and a failure of either is the output's.
bool FillFromAside() {
  return CopyPart(CommandState.AsideStream, 0, CommandState.ByteCount,
                  CommandState.OutputStream) == CopyOutcome::kCopied;
}

bool FillExistingOutput() {
  if (CommandState.PartRoute == Route::kCopyThroughAside) {
    return FillFromAside();
  }
  return WriteBuffer();
}

// Replaces the existing output after "yes", from the aside file or from
// PartBuffer. The aside file goes whatever the answer.
void ReplaceOutput() {
  if (!ConfirmOverwrite()) {
    CloseStream(&CommandState.AsideStream);
    return;
  }
  bool stored = platform::CreateExclusiveForWriting(
                    CommandState.OutputFileName, &CommandState.OutputStream) &&
                KeepOutput(FillExistingOutput());
  CloseStream(&CommandState.AsideStream);
  if (stored) {
    PrintLine("Done.");
  } else {
    FailWrite();
  }
}

}  // namespace

void WritePartToFile() {
  if (!CommandState.OutputExists) {
    WriteNewOutput();
    return;
  }
  ReplaceOutput();
}
