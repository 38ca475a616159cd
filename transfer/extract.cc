// Part extraction is the only place where the source file is opened. The file
// is open only to be positioned and read, and closed before any output stage
// starts, so a part may be written over its own source. A part for a new
// output file is the exception: where the system copies between files, it
// is left in the source, which stays open for the copy, so that the part
// never passes through the program's memory (and the file system may share
// its blocks instead of copying them).

#include "transfer/extract.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/existing_file.h"
#include "command/line_console.h"
#include "platform/file.h"
#include "platform/file_copy.h"
#include "transfer/progress.h"

namespace {

// The part is read in pieces of 8 MiB, after each of which the progress line
// may be updated: a twentieth of a second from a disk of 150 MB/s.
constexpr std::size_t kReadPiece = std::size_t{8} << 20;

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

// Whether the part is left in the source for the file output to copy: a
// part for a new file (an existing one is asked about first, and may be the
// source itself), where the system copies between files, from a source whose
// length shows that it holds the part. A source without a length (a
// terminal, a character device) or with a length that is not its content (a
// file of /proc) is read as before, and so is one too short for the part,
// whose read error then comes before any output exists.
bool LeavePartInSource() {
  if (!CommandState.WriteToFile || !platform::CopiesWithinSystem() ||
      IsExistingOutputFile(CommandState.OutputFileName)) {
    return false;
  }
  std::int64_t length = 0;
  if (!platform::FileLength(CommandState.SourceStream, &length) ||
      length < CommandState.ByteCount) {
    return false;
  }
  CommandState.PartOffset =
      CommandState.FromBeginning ? 0 : length - CommandState.ByteCount;
  return true;
}

// Reads the `count` bytes of the part into PartBuffer, piece by piece, with
// the progress line. False when any piece comes up short.
bool ReadPieces(std::size_t count) {
  StartProgress(static_cast<std::int64_t>(count));
  std::size_t done = 0;
  while (done < count) {
    std::size_t piece = std::min(count - done, kReadPiece);
    std::size_t delivered = 0;
    if (!platform::ReadBytes(CommandState.SourceStream,
                             CommandState.PartBuffer.Data + done, piece,
                             &delivered) ||
        delivered != piece) {
      break;
    }
    done += piece;
    AdvanceProgress(static_cast<std::int64_t>(done));
  }
  EndProgress();
  return done == count;
}

}  // namespace

// The part is the file's content only if no other process could change the
// file before the read was done.
bool ReadPart() {
  if (!PositionSource()) return false;
  std::size_t count = static_cast<std::size_t>(CommandState.ByteCount);
  if (!SizeByteString(&CommandState.PartBuffer, count)) return false;
  return ReadPieces(count) &&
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
  if (LeavePartInSource()) return true;
  bool read = ReadPart();
  if (!read) FailRead();
  platform::CloseFile(CommandState.SourceStream);
  CommandState.SourceStream = platform::kNoFile;
  return read;
}
