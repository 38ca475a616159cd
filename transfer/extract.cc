// Part extraction is the only place where the source file is opened. The file
// is open for one positioning and one read, and closed before any output
// stage starts, so a part may be written over its own source.

#include "transfer/extract.h"

#include <cstddef>
#include <cstdint>

#include "command/command_state.h"
#include "command/console.h"

namespace {

// Positions the source and reads the part. For "last" the position is
// ByteCount bytes before the end; when the file is shorter the move is
// refused, the read starts at 0 and comes up short.
bool ReadPart() {
  std::int64_t distance =
      CommandState.FromBeginning
          ? 0
          : -static_cast<std::int64_t>(CommandState.ByteCount);
  platform::MoveFilePointer(CommandState.SourceStream, distance,
                            !CommandState.FromBeginning);
  std::size_t count = static_cast<std::size_t>(CommandState.ByteCount);
  if (!SizeByteString(&CommandState.PartBuffer, count)) return false;
  std::size_t delivered = 0;
  return platform::ReadBytes(CommandState.SourceStream,
                             CommandState.PartBuffer.Data, count, &delivered) &&
         delivered == count;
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
