// Part extraction is the only place where the source file is opened. The file
// is open only to be positioned and read, and closed before any output stage
// starts, so a part may be written over its own source.

#include "transfer/extract.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/line_console.h"
#include "platform/file.h"

namespace {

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

// Positions the source and reads the part. The part is the file's content
// only if no other process could change the file before the read was done.
bool ReadPart() {
  if (!PositionSource()) return false;
  std::size_t count = static_cast<std::size_t>(CommandState.ByteCount);
  if (!SizeByteString(&CommandState.PartBuffer, count)) return false;
  std::size_t delivered = 0;
  return platform::ReadBytes(CommandState.SourceStream,
                             CommandState.PartBuffer.Data, count, &delivered) &&
         delivered == count &&
         platform::ExclusionHeld(CommandState.SourceStream);
}

}  // namespace

bool ExtractPart() {
  CommandState.SourceStream = platform::kNoFile;
  if (!platform::OpenExclusiveForReading(CommandState.SourceFileName,
                                         &CommandState.SourceStream)) {
    PrintLine("ERROR: Could not open \"" + CommandState.SourceFileName +
              "\": Access denied.");
    return false;
  }
  bool read = ReadPart();
  if (!read) {
    PrintLine("ERROR: Could not read desired part from file.");
    CommandState.CommandFailed = true;
  }
  platform::CloseFile(CommandState.SourceStream);
  CommandState.SourceStream = platform::kNoFile;
  return read;
}
