// Part extraction is the only place where the source file is opened. The
// file is open only to be positioned and read, and closed before any output
// stage starts, so a part may be written over its own source. Where the
// system copies between files (transfer/route.h), the part never passes
// through the program's memory: for a new output it is left in the source,
// which stays open for the file output to copy it; for an existing one it is
// copied into an aside file, and the source closed, before the question.

#include "transfer/extract.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/line_console.h"
#include "platform/file.h"
#include "platform/file_copy.h"
#include "transfer/part_copy.h"
#include "transfer/route.h"

namespace {

using platform::CopyOutcome;

// Positions the source where the part begins. For "first" the file stands
// there already, just opened, and it is not moved: a device that has no
// positions still gives its first bytes. For "last" the part begins ByteCount
// bytes before the end, and a refused move (a file shorter than the part, or
// one that has no positions: a terminal, a file of /proc) fails the read.
bool PositionSource() {
  if (CommandState.FromBeginning) return true;
  return platform::MoveFilePointer(
      CommandState.SourceStream,
      -static_cast<std::int64_t>(CommandState.ByteCount), true);
}

void CloseAside() {
  platform::CloseFile(CommandState.AsideStream);
  CommandState.AsideStream = platform::kNoFile;
}

// The route through memory after all, for an overwrite whose aside file
// could not take the part.
bool ReadThroughMemory() {
  CommandState.PartRoute = Route::kThroughMemory;
  return ReadPart();
}

// Copies the part into an aside file on the output's file system, where it
// stays, whatever other programs do to the source, until the question is
// answered. A failure of the source is the read error; where the aside file
// cannot be made or takes no more (a disk fuller than its room showed, a copy
// that the system refuses), the part is read into memory instead.
bool SetPartAside() {
  if (!platform::CreateAsideFile(CommandState.OutputFileName,
                                 &CommandState.AsideStream)) {
    return ReadThroughMemory();
  }
  CopyOutcome outcome =
      CopyPart(CommandState.SourceStream, CommandState.PartOffset,
               CommandState.ByteCount, CommandState.AsideStream);
  bool source_sound = outcome != CopyOutcome::kSourceFailed &&
                      platform::ExclusionHeld(CommandState.SourceStream);
  if (outcome == CopyOutcome::kCopied && source_sound) return true;
  CloseAside();
  return source_sound && ReadThroughMemory();
}

}  // namespace

// The part is the file's content only if no other process could change the
// file before the read was done.
bool ReadPart() {
  if (!PositionSource()) return false;
  std::size_t count = static_cast<std::size_t>(CommandState.ByteCount);
  if (!SizeByteString(&CommandState.PartBuffer, count)) return false;
  std::size_t delivered = 0;
  return ReadInPieces(CommandState.SourceStream, CommandState.PartBuffer.Data,
                      count, &delivered) &&
         delivered == count &&
         platform::ExclusionHeld(CommandState.SourceStream);
}

void FailRead() {
  PrintLine("ERROR: Could not read desired part from file.");
  CommandState.CommandFailed = true;
}

bool ExtractPart() {
  CommandState.SourceStream = platform::kNoFile;
  if (!platform::OpenExclusiveForReading(CommandState.SourceFileName,
                                         &CommandState.SourceStream)) {
    PrintLine("ERROR: Could not open \"" + CommandState.SourceFileName +
              "\": Access denied.");
    return false;
  }
  SettleRoute();
  if (CommandState.PartRoute == Route::kCopyToNewFile) return true;
  bool read = CommandState.PartRoute == Route::kCopyThroughAside
                  ? SetPartAside()
                  : ReadPart();
  if (!read) FailRead();
  platform::CloseFile(CommandState.SourceStream);
  CommandState.SourceStream = platform::kNoFile;
  return read;
}
